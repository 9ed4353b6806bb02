// The simulated ZRT05.
#include "zrt05_sim.h"

#include "scanner_ioctl.h"

#include <algorithm>

namespace keldo::sim {

using driver::UsbSetupPacket;
using driver::UsbTransaction;

namespace {

// The vendor type value (2 in bits 5 and 6) as defined for bmRequestType by USB.
constexpr std::uint8_t kVendorRequestType = 0x40;
// Keeps only the type bits of bmRequestType, ignoring direction and recipient.
constexpr std::uint8_t kTypeMask = 0x60;

} // namespace

// An empty value matches any wValue. Direction is not checked, so the matcher catches vendor IN
// and OUT requests alike.
SimulatedZrt05::Match SimulatedZrt05::vendor(std::uint8_t request,
                                             std::optional<std::uint16_t> value) {
    return [request, value](const UsbTransaction& t) {
        return t.type == UsbTransaction::Type::Control &&
               (t.setup.bmRequestType & kTypeMask) == kVendorRequestType &&
               t.setup.bRequest == request && (!value || t.setup.wValue == *value);
    };
}

// The descriptor type is the high byte of wValue in a GET_DESCRIPTOR request.
SimulatedZrt05::Match SimulatedZrt05::deviceDescriptorRequest() {
    return [](const UsbTransaction& t) {
        return t.type == UsbTransaction::Type::Control &&
               t.setup.bRequest == driver::USB_REQUEST_GET_DESCRIPTOR &&
               (t.setup.wValue >> 8) == driver::USB_DEVICE_DESCRIPTOR_TYPE;
    };
}

// Matches any CLEAR_FEATURE request whose wIndex equals the endpoint; the feature selector is not
// checked.
SimulatedZrt05::Match SimulatedZrt05::clearHalt(std::uint8_t endpoint) {
    return [endpoint](const UsbTransaction& t) {
        return t.type == UsbTransaction::Type::Control &&
               t.setup.bRequest == driver::USB_REQUEST_CLEAR_FEATURE && t.setup.wIndex == endpoint;
    };
}

// The address includes the direction bit, so 0x01 and 0x81 are matched separately.
SimulatedZrt05::Match SimulatedZrt05::endpoint(std::uint8_t address) {
    return [address](const UsbTransaction& t) {
        return t.type != UsbTransaction::Type::Control && t.endpoint == address;
    };
}

// Standard 18-byte device descriptor: USB 1.10, vendor-specific class, 64-byte endpoint 0, vendor
// and product IDs low byte first, device release 1.00, string indices 1 to 3, and one
// configuration.
std::vector<std::uint8_t> SimulatedZrt05::defaultDeviceDescriptor() {
    return {18,
            0x01,
            0x10,
            0x01,
            0xFF,
            0x00,
            0x00,
            64,
            std::uint8_t(driver::kZrt05VendorId & 0xFF),
            std::uint8_t(driver::kZrt05VendorId >> 8),
            std::uint8_t(driver::kZrt05ProductId & 0xFF),
            std::uint8_t(driver::kZrt05ProductId >> 8),
            0x00,
            0x01,
            1,
            2,
            3,
            1};
}

std::vector<std::uint8_t> SimulatedZrt05::defaultConfigurationDescriptor() {
    std::vector<std::uint8_t> d = {
        9, 0x02, 0,    0,    1,  1,    0,  0x80, 50, // configuration 1, one interface
        9, 0x04, 0,    0,    5,  0xFF, 0,  0,    0,  // interface 0, alternate 0, five endpoints
        7, 0x05, 0x01, 0x02, 64, 0,    0,            // bulk out
        7, 0x05, 0x81, 0x02, 64, 0,    0,            // bulk in: images
        7, 0x05, 0x02, 0x02, 64, 0,    0,            // bulk out
        7, 0x05, 0x82, 0x02, 64, 0,    0,            // bulk in
        7, 0x05, 0x83, 0x03, 8,  0,    10,           // interrupt in: events
    };
    // wTotalLength is computed from the bytes above: 9 + 9 + 5 × 7 = 53. Its high byte d[3] stays
    // 0, which holds only while the total is below 256.
    d[2] = std::uint8_t(d.size());
    return d;
}

SimulatedZrt05::SimulatedZrt05() {
    // A scanner that needs no second initialization request.
    vendorAnswers_[{driver::kZrt05InitRequest, driver::kZrt05InitProbe}] = {1, 1, 0, 0, 0, 0, 0, 0};
}

// An nth of 0 is treated as 1. remaining counts down on each matching transaction until the rule
// fires.
void SimulatedZrt05::injectFault(Match match, Fault fault, unsigned nth, bool persistent) {
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(match), fault, nth ? nth : 1, persistent});
}

void SimulatedZrt05::clearFaults() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

void SimulatedZrt05::setVendorAnswer(std::uint8_t request, std::uint16_t value,
                                     std::vector<std::uint8_t> answer) {
    std::lock_guard lock(mutex_);
    vendorAnswers_[{request, value}] = std::move(answer);
}

void SimulatedZrt05::queueImage(std::vector<std::uint8_t> frame) {
    std::vector<Answer> answers;
    {
        std::lock_guard lock(mutex_);
        images_.push_back(std::move(frame));
        deliverWaiting(&answers);
    }
    // send locks mutex_ itself, so it has to run after the scope above has released the lock.
    send(answers);
}

void SimulatedZrt05::raiseEvent(std::vector<std::uint8_t> event) {
    std::vector<Answer> answers;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        deliverWaiting(&answers);
    }
    send(answers);
}

void SimulatedZrt05::placeFinger(std::optional<std::uint32_t> seed) {
    std::vector<Answer> answers;
    {
        std::lock_guard lock(mutex_);
        finger_ = seed;
        // Lifting the finger (nullopt) delivers nothing; only a new seed can satisfy waiting image
        // reads.
        if (finger_)
            deliverWaiting(&answers);
    }
    send(answers);
}

std::vector<std::uint8_t> SimulatedZrt05::fingerFrame(std::uint32_t seed, std::uint32_t capture) {
    // Ridges: a coarse grid of levels drawn from the seed, each cell 16x16
    // pixels, plus per-pixel noise drawn from the seed and the capture.
    constexpr std::uint32_t kCell = 16;
    const std::uint32_t cellsX = driver::kZrt05FrameWidth / kCell;
    auto mix = [](std::uint32_t x) {
        x ^= x >> 16;
        x *= 0x7feb352dU;
        x ^= x >> 15;
        x *= 0x846ca68bU;
        x ^= x >> 16;
        return x;
    };
    std::vector<std::uint8_t> frame(driver::kZrt05FrameSize);
    for (std::uint32_t y = 0; y < driver::kZrt05FrameHeight; ++y) {
        for (std::uint32_t x = 0; x < driver::kZrt05FrameWidth; ++x) {
            const std::uint32_t cell = (y / kCell) * cellsX + x / kCell;
            // The level depends only on the seed and the cell, so every capture of one finger
            // shares it; it lies in 24..231.
            const int level = 24 + int(mix(seed * 2654435761U + cell) % 208);
            // Noise in -8..8 varies with the capture and the pixel index, which is the only
            // difference between captures of one seed.
            const int noise =
                int(mix(seed ^ (capture * 0x9E3779B9U) ^ (y * driver::kZrt05FrameWidth + x)) % 17) -
                8;
            frame[y * driver::kZrt05FrameWidth + x] =
                std::uint8_t(std::clamp(level + noise, 0, 255));
        }
    }
    return frame;
}

void SimulatedZrt05::discardData() {
    std::lock_guard lock(mutex_);
    images_.clear();
    events_.clear();
}

// Returns a copy so callers can inspect it without holding the lock.
std::vector<SimulatedZrt05::Record> SimulatedZrt05::transactions() {
    std::lock_guard lock(mutex_);
    return records_;
}

void SimulatedZrt05::clearTransactions() {
    std::lock_guard lock(mutex_);
    // Indices of transactions still in progress must stay valid.
    if (waiting_.empty() && unanswered_.empty()) {
        records_.clear();
    }
}

bool SimulatedZrt05::waitForWaiting(std::uint8_t address, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Rechecked whenever changed_ is notified (for example by submit). Returns false if the
    // timeout passes with no matching transaction.
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto& [id, index] : waiting_) {
            if (records_[index].transaction.endpoint == address) {
                return true;
            }
        }
        for (const auto& [id, index] : unanswered_) {
            if (records_[index].transaction.endpoint == address) {
                return true;
            }
        }
        return false;
    });
}

std::vector<std::uint8_t> SimulatedZrt05::parameterBlock() {
    std::lock_guard lock(mutex_);
    return parameters_;
}

std::vector<std::uint8_t> SimulatedZrt05::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool SimulatedZrt05::powered() {
    std::lock_guard lock(mutex_);
    return powered_;
}

std::uint8_t SimulatedZrt05::configuration() {
    std::lock_guard lock(mutex_);
    return configuration_;
}

void SimulatedZrt05::connect(driver::UsbPortLink* link) {
    std::lock_guard lock(mutex_);
    link_ = link;
    configuration_ = 0;
    powered_ = true;
}

// Queued images, events and the record history survive a disconnect; pending transactions end as
// Disconnected.
void SimulatedZrt05::disconnect() {
    std::unique_lock lock(mutex_);
    // The link may go away once we return: wait out answers being delivered.
    changed_.wait(lock, [this] { return sending_ == 0; });
    // Clearing link_ under the lock makes any later send drop its answers instead of using the old
    // link.
    link_ = nullptr;
    for (auto& [id, index] : waiting_) {
        records_[index].outcome = Outcome::Disconnected;
    }
    for (auto& [id, index] : unanswered_) {
        records_[index].outcome = Outcome::Disconnected;
    }
    waiting_.clear();
    unanswered_.clear();
    configuration_ = 0;
    parameters_.clear();
    changed_.notify_all();
}

// The record is appended first so the fault and answer paths can refer to it by index.
void SimulatedZrt05::submit(std::uint64_t id, const UsbTransaction& transaction) {
    std::vector<Answer> answers;
    {
        std::lock_guard lock(mutex_);
        records_.push_back({transaction, Outcome::Unanswered, {}});
        const std::size_t index = records_.size() - 1;
        std::optional<Fault> fault;
        // Rules are checked in insertion order. A match with a count above 1 is decremented and
        // the search continues, so with nth = 3 the first two matches bring remaining from 3 to 1
        // and the third fires. A persistent rule keeps remaining at 1 and fires on every later
        // match.
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (!it->match(transaction)) {
                continue;
            }
            if (it->remaining > 1) {
                --it->remaining;
                continue;
            }
            fault = it->fault;
            if (!it->persistent) {
                // erase invalidates it, which is why the loop breaks right after.
                rules_.erase(it);
            }
            break;
        }
        if (fault == Fault::Stall) {
            records_[index].outcome = Outcome::Stalled;
            answers.push_back({id, driver::USBD_STATUS_STALL_PID, {}});
        } else if (fault == Fault::NoAnswer) {
            // A NoAnswer transaction gets no completion; it stays pending until cancel or
            // disconnect.
            unanswered_[id] = index;
        } else if (!answerNow(index, id, &answers)) {
            waiting_[id] = index;
        }
        // Wakes waitForWaiting, whose condition may now hold.
        changed_.notify_all();
    }
    send(answers);
}

// Unknown or already answered ids are ignored, and no completion is sent for a cancelled
// transaction.
void SimulatedZrt05::cancel(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (auto* table : {&waiting_, &unanswered_}) {
        if (auto it = table->find(id); it != table->end()) {
            records_[it->second].outcome = Outcome::Cancelled;
            table->erase(it);
        }
    }
    changed_.notify_all();
}

void SimulatedZrt05::setPowered(bool powered) {
    std::lock_guard lock(mutex_);
    // The parameter block is cleared only on a change from powered to unpowered.
    if (powered_ && !powered) {
        parameters_.clear(); // volatile: the block is lost without power
    }
    powered_ = powered;
}

// Only device and configuration descriptors carry data; any other standard IN request gets an
// empty answer.
std::vector<std::uint8_t> SimulatedZrt05::standardAnswer(const UsbSetupPacket& setup) {
    if (setup.bRequest == driver::USB_REQUEST_GET_DESCRIPTOR) {
        switch (setup.wValue >> 8) {
        case driver::USB_DEVICE_DESCRIPTOR_TYPE:
            return defaultDeviceDescriptor();
        case driver::USB_CONFIGURATION_DESCRIPTOR_TYPE:
            return defaultConfigurationDescriptor();
        default:
            return {};
        }
    }
    return {};
}

bool SimulatedZrt05::answerNow(std::size_t index, std::uint64_t id, std::vector<Answer>* answers) {
    Record& record = records_[index];
    const UsbTransaction& t = record.transaction;
    // The answer is cut to the host's inLength, so an 18-byte device descriptor requested with
    // inLength 8 sends its first 8 bytes. The record keeps the data as sent.
    auto answer = [&](std::vector<std::uint8_t> data) {
        if (data.size() > t.inLength) {
            data.resize(t.inLength);
        }
        record.outcome = Outcome::Answered;
        record.answer = data;
        answers->push_back({id, driver::USBD_STATUS_SUCCESS, std::move(data)});
        return true;
    };
    switch (t.type) {
    case UsbTransaction::Type::Control: {
        const UsbSetupPacket& s = t.setup;
        if ((s.bmRequestType & kTypeMask) == kVendorRequestType) {
            if (!t.isIn()) {
                if (s.bRequest == driver::kZrt05ParametersRequest) {
                    // Each parameters request replaces the whole stored block.
                    parameters_ = t.out;
                }
                return answer({});
            }
            if (auto it = vendorAnswers_.find({s.bRequest, s.wValue}); it != vendorAnswers_.end()) {
                return answer(it->second);
            }
            // A vendor IN request with no configured answer gets wLength bytes counting up from
            // bRequest and wrapping at 256, for example 0xFE, 0xFF, 0x00 for bRequest 0xFE and
            // wLength 3.
            std::vector<std::uint8_t> data(s.wLength);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = std::uint8_t(s.bRequest + i);
            }
            return answer(std::move(data));
        }
        if (s.bRequest == driver::USB_REQUEST_SET_CONFIGURATION) {
            // Keeps the low byte of wValue, the configuration number.
            configuration_ = std::uint8_t(s.wValue);
        }
        return answer(t.isIn() ? standardAnswer(s) : std::vector<std::uint8_t>{});
    }
    case UsbTransaction::Type::Bulk:
    case UsbTransaction::Type::Interrupt:
        // OUT transfers always succeed; only data written to the image-out endpoint is kept.
        if (!t.isIn()) {
            if (t.endpoint == driver::kZrt05ImageOut) {
                received_.insert(received_.end(), t.out.begin(), t.out.end());
            }
            return answer({});
        }
        // A synthesized capture is made only when no queued frame is waiting, so queued images are
        // delivered before finger captures.
        if (t.endpoint == driver::kZrt05ImageIn && images_.empty() && finger_) {
            images_.push_back(fingerFrame(*finger_, captures_++));
        }
        if (t.endpoint == driver::kZrt05ImageIn && !images_.empty()) {
            // A transfer takes what fits of the current frame; the rest waits.
            std::vector<std::uint8_t>& frame = images_.front();
            // For example, a 1000-byte frame read with inLength 512 gives 512 bytes, then 488, and
            // then the frame is dropped.
            const std::size_t n = std::min(frame.size(), t.inLength);
            std::vector<std::uint8_t> part(frame.begin(), frame.begin() + long(n));
            frame.erase(frame.begin(), frame.begin() + long(n));
            if (frame.empty()) {
                images_.pop_front();
            }
            return answer(std::move(part));
        }
        if (t.endpoint == driver::kZrt05EventIn && !events_.empty()) {
            std::vector<std::uint8_t> event = std::move(events_.front());
            events_.pop_front();
            return answer(std::move(event));
        }
        // IN transfers on other endpoints, or with nothing to deliver, stay in waiting_.
        return false; // waits for data
    }
    return false;
}

// Retries every waiting transfer in ascending id order. Each read takes from the queues in turn,
// so earlier ids are served first.
void SimulatedZrt05::deliverWaiting(std::vector<Answer>* answers) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (answerNow(it->second, it->first, answers)) {
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimulatedZrt05::send(std::vector<Answer>& answers) {
    if (answers.empty()) {
        return;
    }
    // The link is copied under the lock and used outside it. sending_ lets disconnect wait until
    // these completions have been handed over.
    driver::UsbPortLink* link = nullptr;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        if (!link) {
            // With no link connected, the answers are dropped, even though their records already
            // say Answered.
            return;
        }
        ++sending_;
    }
    for (Answer& a : answers) {
        link->complete(a.id, a.status, a.data);
    }
    std::lock_guard lock(mutex_);
    --sending_;
    changed_.notify_all();
}

} // namespace keldo::sim

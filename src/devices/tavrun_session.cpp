#include "tavrun_session.h"

#include <cassert>
#include <chrono>
#include <thread>

namespace keldo::devices::tavrun {

using Clock = std::chrono::steady_clock;

TavrunSession::TavrunSession(std::unique_ptr<platform::SerialPort> port,
                             std::function<void()> processEvents)
    : port_(std::move(port)), processEvents_(std::move(processEvents)) {
    assert(port_);
}

TavrunSession::~TavrunSession() {
    // Freed from inside its own exchange would leave that exchange on a dead
    // object; the panel never does it.
    assert(state_ != State::Exchanging);
    port_->close();
}

void TavrunSession::assertState() const {
    assert((state_ == State::Closed) == !port_->isOpen());
}

bool TavrunSession::open(std::string& why) {
    assertState();
    assert(state_ != State::Exchanging);
    if (state_ == State::Exchanging)
        return true;
    lastResult_ = kPortNotSet;
    if (!port_->open(kLineSettings, why)) {
        state_ = State::Closed;
        return false;
    }
    state_ = State::Idle;
    return true;
}

void TavrunSession::close() {
    assertState();
    if (state_ == State::Exchanging)
        return;
    port_->close();
    state_ = State::Closed;
}

void TavrunSession::waitUntil(int fromStartMs, const std::function<bool()>& done) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(fromStartMs);
    while (!done() && Clock::now() < end) {
        if (processEvents_)
            processEvents_();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TavrunSession::Exchange TavrunSession::exchange(Command command,
                                                std::span<const std::uint8_t> data) {
    assertState();
    Exchange result;
    if (state_ == State::Exchanging) {
        result.outcome = Outcome::Busy;
        return result;
    }
    const std::size_t length = answerLength(command);
    if (state_ == State::Closed || length == 0) {
        lastResult_ = result.answer.resultCode;
        return result;
    }
    state_ = State::Exchanging;
    // A late answer to an earlier request must not pass for this one's.
    port_->discardInput();
    const std::vector<std::uint8_t> frame = buildRequest(command, data);
    std::array<std::uint8_t, kMaxAnswerLength> area{};
    std::size_t got = 0;
    if (port_->write(frame.data(), frame.size(), kWriteTimeoutMs)) {
        const auto start = Clock::now();
        waitUntil(kSettleMs, [] { return false; });
        const int left =
            kAnswerWaitMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 Clock::now() - start)
                                                 .count());
        waitUntil(left, [&] { return port_->bytesAvailable() >= length; });
        // The answer area holds exactly the answer's length: never more is read.
        while (got < length) {
            std::size_t n = port_->read(area.data() + got, length - got);
            if (n == 0)
                break;
            got += n;
        }
    }
    state_ = port_->isOpen() ? State::Idle : State::Closed;
    result.answer = readAnswer(std::span(area.data(), got), length);
    result.outcome = result.answer.answered ? Outcome::Answered : Outcome::NoAnswer;
    lastResult_ = result.answer.resultCode;
    return result;
}

TavrunSession::Reading TavrunSession::readTerminal(bool recordAnyway) {
    Reading reading;
    const Exchange status = exchange(Command::Status);
    if (!status.ok())
        return reading;
    statusFlags_ = status.answer.bytes[kStatusFlagsOffset];
    reading.punchWaiting = (statusFlags_ & kPunchWaitingFlag) != 0;
    if (reading.punchWaiting || recordAnyway) {
        // A record whose answer is not clean is neither kept nor closed: the
        // terminal keeps the punch and the next reading fetches it again,
        // rather than the punch being dropped for a corrupted copy.
        const Exchange record = exchange(Command::ReadRecord);
        if (record.ok()) {
            lastRecord_ = recordFrom(record.answer);
            reading.record = lastRecord_;
            exchange(Command::RecordDone);
        } else if (reading.punchWaiting) {
            return reading;
        }
    }
    reading.answered = true;
    return reading;
}

} // namespace keldo::devices::tavrun

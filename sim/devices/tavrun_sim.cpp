/*
 * Plays a Tavrun terminal on a pseudo-terminal. The constructor opens the master side and a
 * kept-open slave, then starts a thread that runs run() until the destructor signals it through
 * the wake pipe. run() gathers bytes into whole request frames and passes each one to handle().
 * handle() records the frame, applies any injected fault, updates the terminal's state and writes
 * the answer built by answerFor(). The accessors and handle() share that state under mutex_.
 */
#include "tavrun_sim.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace keldo::sim {

using namespace devices::tavrun;

namespace {
std::runtime_error systemError(const char* what) {
    return std::runtime_error(std::string("tavrun-sim: ") + what + ": " + std::strerror(errno));
}
} // namespace

TavrunSimulator::TavrunSimulator() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        throw systemError("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw systemError("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0)
        throw systemError("ptsname");
    device_ = name;
    // Holding the slave open keeps the line up between the program's own opens, and lets raw mode
    // be set once so bytes pass without echo or line editing.
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0)
        throw systemError("open slave");
    termios tio{};
    tcgetattr(slaveKeeper_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveKeeper_, TCSANOW, &tio);
    if (pipe2(wake_, O_CLOEXEC) != 0)
        throw systemError("pipe");
    // The thread starts last, once every descriptor it polls exists.
    thread_ = std::thread([this] { run(); });
}

TavrunSimulator::~TavrunSimulator() {
    const char stop = 'x';
    // One byte on the wake pipe ends run(); joining before closing keeps the thread from polling
    // closed descriptors.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &stop, 1);
    thread_.join();
    for (int fd : {master_, slaveKeeper_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void TavrunSimulator::queuePunch(const Record& punch) {
    std::lock_guard lock(mutex_);
    punches_.push_back(punch);
}

std::size_t TavrunSimulator::punchesWaiting() const {
    std::lock_guard lock(mutex_);
    return punches_.size();
}

void TavrunSimulator::inject(Fault fault, int count, std::optional<Command> command, int code) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultCount_ = count;
    faultCommand_ = command;
    faultCode_ = code;
}

std::vector<std::vector<std::uint8_t>> TavrunSimulator::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TavrunSimulator::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::vector<std::uint8_t> TavrunSimulator::clockSet() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

bool TavrunSimulator::relayOn() const {
    std::lock_guard lock(mutex_);
    return relay_;
}

int TavrunSimulator::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

void TavrunSimulator::run() {
    std::vector<std::uint8_t> pending;
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe stops the thread, even with request bytes unread.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        std::uint8_t buffer[512];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.insert(pending.end(), buffer, buffer + n);
        // Frames: resynchronise on the start byte, wait for the whole frame.
        for (;;) {
            // Bytes before a start byte are dropped, so noise costs only itself; an incomplete
            // frame stays in pending for the next read.
            while (!pending.empty() && pending.front() != kStartByte)
                pending.erase(pending.begin());
            if (pending.size() < kRequestHeaderSize + 1)
                break;
            // A frame is the header, the data length declared at kRequestLengthOffset, and one
            // checksum byte; with 6 data bytes it is kRequestHeaderSize + 7 bytes.
            const std::size_t size = kRequestHeaderSize + pending[kRequestLengthOffset] + 1;
            if (pending.size() < size)
                break;
            std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + size);
            pending.erase(pending.begin(), pending.begin() + size);
            handle(frame);
        }
    }
}

std::vector<std::uint8_t> TavrunSimulator::answerFor(Command command, std::uint8_t code) {
    std::size_t length = answerLength(command);
    // A command with no answer length, such as an invalid one, still gets a short answer carrying
    // its result code.
    if (length == 0)
        length = kShortAnswerLength;
    std::vector<std::uint8_t> a(length, 0);
    a[0] = kStartByte;
    a[1] = kProtocolVersion;
    a[2] = static_cast<std::uint8_t>(command);
    a[kAnswerResultOffset] = code;
    if (command == Command::Status && !punches_.empty())
        a[kStatusFlagsOffset] = kPunchWaitingFlag;
    // A read returns the oldest punch without removing it; only record-done drops it. With no
    // punch waiting, the record carries the terminal's clock: PC time plus clockOffset_.
    if (command == Command::ReadRecord) {
        Record r = punches_.empty() ? Record{} : punches_.front();
        if (punches_.empty()) {
            const std::time_t t = std::time(nullptr) + clockOffset_;
            std::tm tm{};
            localtime_r(&t, &tm);
            r.clock = {static_cast<std::uint8_t>(tm.tm_mday),
                       static_cast<std::uint8_t>(tm.tm_mon + 1),
                       static_cast<std::uint8_t>(tm.tm_year % 100),
                       static_cast<std::uint8_t>(tm.tm_hour),
                       static_cast<std::uint8_t>(tm.tm_min),
                       static_cast<std::uint8_t>(tm.tm_sec)};
        }
        std::copy(r.clock.begin(), r.clock.end(), a.begin() + kRecordClockOffset);
        std::copy(r.card.begin(), r.card.end(), a.begin() + kRecordCardOffset);
    }
    // The last byte makes the XOR of the whole answer zero, the rule handle() checks on requests.
    a.back() = xorOf(std::span(a.data(), a.size() - 1));
    return a;
}

void TavrunSimulator::handle(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
        const auto command = static_cast<Command>(frame[2]);
        std::uint8_t code = kOk;
        // The checks run in order, so a wrong version hides a bad checksum.
        if (frame[1] != kProtocolVersion)
            code = kVersionError;
        else if (xorOf(frame) != 0)
            code = kChecksumError;
        else if (answerLength(command) == 0)
            code = kInvalidCommand;

        Fault fault = Fault::None;
        // A count of 0 injects nothing. A negative count (kForever) is never decremented, so the
        // fault lasts until the next inject(). A positive count clears the fault when it reaches
        // zero.
        if (fault_ != Fault::None && faultCount_ != 0 &&
            (!faultCommand_ || *faultCommand_ == command)) {
            fault = fault_;
            if (faultCount_ > 0 && --faultCount_ == 0)
                fault_ = Fault::None;
        }
        // A mute answer writes nothing, though the request is already recorded.
        if (fault == Fault::Mute)
            return;
        // A forced result code other than kOk also skips the command's effect below.
        if (fault == Fault::ResultCode)
            code = static_cast<std::uint8_t>(faultCode_);
        if (code == kOk) {
            const std::size_t dataSize = frame[kRequestLengthOffset];
            switch (command) {
            case Command::Beep:
            case Command::DoubleBeep:
                ++beeps_;
                break;
            case Command::RelayOn:
                relay_ = true;
                break;
            case Command::RelayOff:
                relay_ = false;
                break;
            case Command::SetClock:
                clock_.assign(frame.begin() + kRequestHeaderSize,
                              frame.begin() + kRequestHeaderSize + dataSize);
                if (clock_.size() >= 6) {
                    std::tm tm{};
                    tm.tm_mday = clock_[0];
                    tm.tm_mon = clock_[1] - 1;
                    // The clock data is day, month, two-digit year, hour, minute, second. The year
                    // becomes 2000 plus the two digits, read by mktime as local time; a clock set
                    // one hour ahead gives clockOffset_ 3600.
                    tm.tm_year = 100 + clock_[2];
                    tm.tm_hour = clock_[3];
                    tm.tm_min = clock_[4];
                    tm.tm_sec = clock_[5];
                    tm.tm_isdst = -1;
                    clockOffset_ = static_cast<long long>(std::mktime(&tm) - std::time(nullptr));
                }
                break;
            case Command::RecordDone:
                if (!punches_.empty())
                    punches_.pop_front();
                break;
            default:
                break;
            }
        }
        answer = answerFor(command, code);
        // Flipping bits of the finished answer's last byte makes its XOR nonzero.
        if (fault == Fault::BadChecksum)
            answer.back() ^= 0x55;
    }
    // The answer is written after the lock is released, so accessors never wait on the terminal.
    // Partial writes are continued; a failed write drops the rest of the answer.
    std::size_t done = 0;
    while (done < answer.size()) {
        ssize_t n = ::write(master_, answer.data() + done, answer.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace keldo::sim

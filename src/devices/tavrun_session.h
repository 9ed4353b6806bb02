#pragma once

// One conversation with a Tavrun terminal over a serial line: opening the
// line, the exchange of one request and its answer, and reading the terminal
// (status, then the waiting punch). No windows and no timers here; the
// terminal panel (tavrun_terminal.h) drives it.
//
// States (state()) and what moves between them:
//
//   Closed --open() ok--> Idle            Closed --open() fails--> Closed
//   Idle --exchange()--> Exchanging --answer, or 100 ms without one--> Idle
//   Idle --close()--> Closed              Closed --close()--> Closed
//
// An exchange lets the caller's event loop run while it waits (the window
// stays drawn), so a timer or a click may ask for another exchange meanwhile.
// The terminal takes one request at a time: an exchange asked for while one
// runs is refused with Busy and sends nothing. An exchange on a closed line
// sends nothing and ends as "no answer".

#include "platform/serial_port.h"
#include "tavrun_protocol.h"

#include <functional>
#include <memory>
#include <optional>

namespace keldo::devices::tavrun {

// The line's settings: 115200 8N1, no flow control, DTR and RTS on.
inline constexpr platform::SerialSettings kLineSettings{115200, true, true};
inline constexpr int kWriteTimeoutMs = 1000;
inline constexpr int kSettleMs = 10;      // before looking for the answer
inline constexpr int kAnswerWaitMs = 100; // from the start of the wait

class TavrunSession {
public:
    enum class State { Closed, Idle, Exchanging };
    enum class Outcome { Answered, NoAnswer, Busy };

    // processEvents runs while the session waits (may be empty).
    TavrunSession(std::unique_ptr<platform::SerialPort> port, std::function<void()> processEvents);
    ~TavrunSession();

    State state() const { return state_; }
    bool isOpen() const { return state_ != State::Closed; }
    const std::string& device() const { return port_->device(); }

    // Opens the line with kLineSettings; the last result becomes kPortNotSet.
    // False with `why` filled when the system refused the device.
    bool open(std::string& why);
    // Only from Idle or Closed; an exchange in progress keeps the line until it ends.
    void close();

    struct Exchange {
        Outcome outcome = Outcome::NoAnswer;
        Answer answer;
        // Answered with result code 0.
        bool ok() const { return outcome == Outcome::Answered && answer.resultCode == kOk; }
    };
    // Sends one request and waits for its answer: whatever was waiting on the
    // line is dropped first, the request written (1 s at most), then 10 ms
    // pass and the answer's length is awaited until 100 ms from the start of
    // the wait; never more than that length is read. Sets lastResult() unless
    // Busy.
    Exchange exchange(Command command, std::span<const std::uint8_t> data = {});

    // Reading the terminal: the status, then the waiting punch (or the record
    // in any case when `recordAnyway`), closed by the record-done command.
    // Not answered when the status failed or carried a code other than 0, or
    // when a waiting punch's record did not come back clean; such a record is
    // not closed, so the terminal keeps the punch for the next reading.
    struct Reading {
        bool answered = false;     // the status came back with result code 0
        bool punchWaiting = false; // the status flagged a waiting punch
        std::optional<Record> record;
    };
    Reading readTerminal(bool recordAnyway);

    int lastResult() const { return lastResult_; }
    std::uint8_t statusFlags() const { return statusFlags_; }
    const Record& lastRecord() const { return lastRecord_; }

private:
    void waitUntil(int fromStartMs, const std::function<bool()>& done);
    void assertState() const;

    std::unique_ptr<platform::SerialPort> port_;
    std::function<void()> processEvents_;
    State state_ = State::Closed;
    int lastResult_ = kPortNotSet;
    std::uint8_t statusFlags_ = 0;
    Record lastRecord_;
};

} // namespace keldo::devices::tavrun

#pragma once

// A Tavrun terminal played on a pseudo-terminal: the program opens device()
// as its serial port and talks to it over real terminal I/O. The terminal
// answers every request with the answer length of its command, keeps its own
// clock (set by the clock command; a record read with no punch waiting
// carries it), keeps a queue
// of punches (the status flags a waiting one; the record-done command drops
// it), and can be told to misbehave: stay mute, corrupt the checksum or
// answer a result code, for the next N answers or from then on.
//
//   TavrunSimulator sim;
//   sim.queuePunch({{5, 3, 6, 8, 7, 9}, {1,2,3,4,5,6,7,8,9,0,1,2,3,4}});
//   platform.cfg: [ports] COM1=<sim.device()>

#include "devices/tavrun_protocol.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace keldo::sim {

class TavrunSimulator {
public:
    enum class Fault { None, Mute, BadChecksum, ResultCode };
    static constexpr int kForever = -1;

    // Opens the pseudo-terminal and starts answering. Throws std::runtime_error
    // when the system has no pseudo-terminal to give.
    TavrunSimulator();
    ~TavrunSimulator();
    TavrunSimulator(const TavrunSimulator&) = delete;
    TavrunSimulator& operator=(const TavrunSimulator&) = delete;

    // The slave side, for [ports] COMn=.
    const std::string& device() const { return device_; }

    void queuePunch(const devices::tavrun::Record& punch);
    std::size_t punchesWaiting() const;

    // The next `count` answers (kForever: every answer from now on) to
    // `command` (every command when empty) carry `fault`; ResultCode answers
    // with `code` in byte 5.
    void inject(Fault fault, int count = kForever,
                std::optional<devices::tavrun::Command> command = std::nullopt, int code = 0);

    // Every request frame received so far, as sent.
    std::vector<std::vector<std::uint8_t>> requests() const;
    void clearRequests();
    // The data of the last clock command received.
    std::vector<std::uint8_t> clockSet() const;
    // The relay as the last relay command left it.
    bool relayOn() const;
    int beeps() const;

private:
    void run();
    void handle(const std::vector<std::uint8_t>& frame);
    std::vector<std::uint8_t> answerFor(devices::tavrun::Command command, std::uint8_t code);

    int master_ = -1;
    int slaveKeeper_ = -1; // keeps the line up between the program's opens
    int wake_[2] = {-1, -1};
    std::string device_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::deque<devices::tavrun::Record> punches_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::vector<std::uint8_t> clock_;
    long long clockOffset_ = 0; // seconds the terminal's clock runs ahead of the PC's
    bool relay_ = false;
    int beeps_ = 0;
    Fault fault_ = Fault::None;
    int faultCount_ = 0;
    std::optional<devices::tavrun::Command> faultCommand_;
    int faultCode_ = 0;
};

} // namespace keldo::sim

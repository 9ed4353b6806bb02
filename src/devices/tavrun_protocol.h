#pragma once

// The Tavrun punch terminal's wire format: request frames, the checks on an
// answer, the result codes and the punch record. No I/O here: the session
// (tavrun_session.h) moves the bytes, this file only builds and reads them.
//
// Request: AA 20 <command> 00 <n> <n data bytes> <xor of all the bytes before>.
// Answer: a fixed length per command; byte 0 non-zero, byte 5 the terminal's
// result code, and all its bytes XOR to 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keldo::devices::tavrun {

// Request frame layout.
inline constexpr std::uint8_t kStartByte = 0xAA;
inline constexpr std::uint8_t kProtocolVersion = 0x20;
inline constexpr std::size_t kRequestHeaderSize = 5; // start, version, command, 0, length
inline constexpr std::size_t kRequestLengthOffset = 4;
inline constexpr std::size_t kMaxRequestData = 255; // the length is one byte

// Answer layout: what the program interprets of an answer.
inline constexpr std::size_t kAnswerPresenceOffset = 0;
inline constexpr std::size_t kAnswerResultOffset = 5;
inline constexpr std::size_t kStatusFlagsOffset = 12;
inline constexpr std::uint8_t kPunchWaitingFlag = 0x20;
inline constexpr std::size_t kRecordClockOffset = 12; // day, month, year, hour, minute, second
inline constexpr std::size_t kRecordClockSize = 6;
inline constexpr std::size_t kRecordCardOffset = 19;
inline constexpr std::size_t kRecordCardSize = 14;

enum class Command : std::uint8_t {
    Status = 0x01,
    Beep = 0x02,
    RelayOn = 0x03,
    RelayOff = 0x05,
    SetClock = 0x09,
    ReadRecord = 0x0A,
    DoubleBeep = 0x0B,
    RecordDone = 0x0C,
};

// The answer's length for each command; 0 for a code the terminal does not know.
std::size_t answerLength(Command command);
inline constexpr std::size_t kStatusAnswerLength = 14;
inline constexpr std::size_t kRecordAnswerLength = 34;
inline constexpr std::size_t kShortAnswerLength = 7;
inline constexpr std::size_t kMaxAnswerLength = kRecordAnswerLength;

// Result codes: 0 to 5 come from the terminal, 6 and 7 are the program's own.
enum ResultCode : int {
    kOk = 0,
    kStartByteError = 1,
    kVersionError = 2,
    kInvalidCommand = 3,
    kChecksumError = 4, // also when an answer's bytes do not XOR to 0
    kByteCountError = 5,
    kNoAnswer = 6,   // nothing arrived in time
    kPortNotSet = 7, // the port was (re)opened and nothing exchanged yet
};
// The status-line text of a result code; a code outside 0..7 (a terminal that
// answers something this program does not know) gets a text with the number.
std::string resultText(int code);

// XOR of every byte.
std::uint8_t xorOf(std::span<const std::uint8_t> bytes);

// The request frame. Throws std::length_error for more than kMaxRequestData bytes.
std::vector<std::uint8_t> buildRequest(Command command, std::span<const std::uint8_t> data = {});

// What an answer says. `received` is what arrived, at most the expected length;
// missing bytes count as zero, as the answer area starts zeroed.
struct Answer {
    bool answered = false; // false: nothing usable arrived (result code 6)
    int resultCode = kNoAnswer;
    std::array<std::uint8_t, kMaxAnswerLength> bytes{}; // zero past what arrived
};
// `expected` is capped at kMaxAnswerLength; bytes past it are ignored.
Answer readAnswer(std::span<const std::uint8_t> received, std::size_t expected);

// A punch as the terminal stores it: the six clock bytes and the 14 card
// digits, each a plain binary number.
struct Record {
    std::array<std::uint8_t, kRecordClockSize> clock{}; // day, month, year, hour, minute, second
    std::array<std::uint8_t, kRecordCardSize> card{};
};
Record recordFrom(const Answer& answer);
// "20yymmdd;hhnnss - <card digits>" (withCard) or only the part before " - ".
// Each clock byte is written with two digits (the last two of a longer number);
// each card byte in decimal without padding.
std::string recordText(const Record& record, bool withCard = true);

// The seven data bytes of the clock command: day, month, year within the
// century, hour, minute, second, day of week (0 = Sunday).
std::array<std::uint8_t, 7> clockData(int year, int month, int day, int hour, int minute,
                                      int second, int dayOfWeekSunday0);

} // namespace keldo::devices::tavrun

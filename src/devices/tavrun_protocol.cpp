/*
 * Builds Tavrun request frames and reads the terminal's answers, without any I/O of its own.
 * buildRequest lays out the five-byte header, copies the data and appends the XOR of everything
 * before it. readAnswer copies at most the expected length into a zero-filled area and treats a
 * zero first byte as no answer; otherwise it takes the result code from byte 5, but only when the
 * copied bytes XOR to zero. recordFrom cuts the clock and card fields out of a record answer, and
 * recordText and clockData turn those bytes into text or into the clock command's data.
 */
#include "tavrun_protocol.h"

#include <algorithm>
#include <stdexcept>

namespace keldo::devices::tavrun {

// A value outside the enum falls out of the switch and reaches the 0 below. The session treats a
// length of 0 as a command it will not send.
std::size_t answerLength(Command command) {
    switch (command) {
    case Command::Status:
        return kStatusAnswerLength;
    case Command::ReadRecord:
        return kRecordAnswerLength;
    case Command::Beep:
    case Command::RelayOn:
    case Command::RelayOff:
    case Command::SetClock:
    case Command::DoubleBeep:
    case Command::RecordDone:
        return kShortAnswerLength;
    }
    return 0;
}

std::string resultText(int code) {
    switch (code) {
    case kOk:
        return "Comunicação OK";
    case kStartByteError:
        return "Erro Start Byte";
    case kVersionError:
        return "Erro de versão";
    case kInvalidCommand:
        return "Comando inválido";
    case kChecksumError:
        return "Erro de Check Sum";
    case kByteCountError:
        return "Erro número de bytes";
    case kNoAnswer:
        return "Relógio não respondeu";
    case kPortNotSet:
        return "Status COM não definido";
    default:
        return "Código de resposta desconhecido: " + std::to_string(code);
    }
}

// XOR undoes itself, so a frame whose last byte is the XOR of the others XORs to 0 as a whole, and
// readAnswer checks exactly that. An empty span gives 0.
std::uint8_t xorOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes)
        x ^= b;
    return x;
}

std::vector<std::uint8_t> buildRequest(Command command, std::span<const std::uint8_t> data) {
    if (data.size() > kMaxRequestData)
        throw std::length_error("Tavrun: dados demais para um quadro");
    // The size is the header, the data and one checksum byte. For example, Status with no data is
    // six bytes: AA 20 01 00 00 and then 8B. Byte 3 stays 0 from the zero fill.
    std::vector<std::uint8_t> frame(kRequestHeaderSize + data.size() + 1, 0);
    frame[0] = kStartByte;
    frame[1] = kProtocolVersion;
    frame[2] = static_cast<std::uint8_t>(command);
    frame[kRequestLengthOffset] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.begin() + kRequestHeaderSize);
    frame.back() = xorOf(std::span(frame.data(), frame.size() - 1));
    return frame;
}

Answer readAnswer(std::span<const std::uint8_t> received, std::size_t expected) {
    Answer a;
    // For example, 40 bytes received for a 34-byte record answer copy 34, while 3 bytes received
    // for a 7-byte answer copy 3 and leave the rest zero.
    const std::size_t length = std::min({received.size(), expected, kMaxAnswerLength});
    std::copy_n(received.begin(), length, a.bytes.begin());
    // The test reads the zero-filled area, so an empty `received` also ends here as no answer.
    if (a.bytes[kAnswerPresenceOffset] == 0) {
        a.resultCode = kNoAnswer;
        return a;
    }
    a.answered = true;
    // The zeroed tail does not change the XOR, so a short answer is judged by
    // what arrived, as the terminal's checksum covers what it sent.
    if (xorOf(std::span(a.bytes.data(), length)) != 0)
        a.resultCode = kChecksumError;
    else
        a.resultCode = a.bytes[kAnswerResultOffset];
    return a;
}

Record recordFrom(const Answer& answer) {
    Record r;
    // Both fields lie inside the 34-byte area (12..17 and 19..32). An answer to a shorter command
    // yields zeros here.
    std::copy_n(answer.bytes.begin() + kRecordClockOffset, kRecordClockSize, r.clock.begin());
    std::copy_n(answer.bytes.begin() + kRecordCardOffset, kRecordCardSize, r.card.begin());
    return r;
}

namespace {
// Because the value is a byte, it has at most three digits: 7 gives "07" and 123 gives "23".
std::string twoDigits(std::uint8_t value) {
    std::string s = std::to_string(value);
    if (s.size() == 1)
        return "0" + s;
    return s.substr(s.size() - 2);
}
} // namespace

std::string recordText(const Record& r, bool withCard) {
    enum { Day, Month, Year, Hour, Minute, Second };
    // The enum indexes the clock bytes in their stored order. For example, clock {5,3,24,9,7,0}
    // gives "20240305;090700".
    std::string text = "20" + twoDigits(r.clock[Year]) + twoDigits(r.clock[Month]) +
                       twoDigits(r.clock[Day]) + ";" + twoDigits(r.clock[Hour]) +
                       twoDigits(r.clock[Minute]) + twoDigits(r.clock[Second]);
    if (!withCard)
        return text;
    text += " - ";
    // Each card byte is printed in decimal without padding, so a byte of 12 adds two characters.
    for (std::uint8_t digit : r.card)
        text += std::to_string(digit);
    return text;
}

std::array<std::uint8_t, 7> clockData(int year, int month, int day, int hour, int minute,
                                      int second, int dayOfWeekSunday0) {
    // For example, year 2024 is sent as 24. The casts keep only the low byte of any larger value.
    return {static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(year % 100),
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second),
            static_cast<std::uint8_t>(dayOfWeekSunday0)};
}

} // namespace keldo::devices::tavrun

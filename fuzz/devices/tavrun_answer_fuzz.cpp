// The Tavrun terminal's answers: whatever arrives on the line is checked,
// its record taken and written as text without reading past the answer.
#include "devices/tavrun_protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace keldo::devices::tavrun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the command whose answer this is.
    static constexpr Command kCommands[] = {
        Command::Status,   Command::Beep,       Command::RelayOn,    Command::RelayOff,
        Command::SetClock, Command::ReadRecord, Command::DoubleBeep, Command::RecordDone};
    const Command command = kCommands[data[0] % std::size(kCommands)];
    const std::span<const std::uint8_t> received(data + 1, size - 1);
    const Answer answer = readAnswer(received, answerLength(command));
    (void)resultText(answer.resultCode);
    if (answer.answered) {
        const Record record = recordFrom(answer);
        const std::string text = recordText(record);
        if (text.size() < 18)
            __builtin_trap();
    }
    // Any expected length, sane or not, must stay within the answer area.
    (void)readAnswer(received, received.empty() ? 0 : received[0] * 16u);
    return 0;
}

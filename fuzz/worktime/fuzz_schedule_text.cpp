// Schedule texts as an operator or a script types them: the first byte
// picks the parser (a day's pairs, a cycle, overtime bands), the rest is the
// text. A text is either refused with ScheduleError or read into values
// that write back to a text read again into the same values.
#include "worktime/schedule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace keldo::worktime;

namespace {

template <typename Parse, typename Format>
void roundTrip(const QString& text, Parse parse, Format format) {
    try {
        const auto value = parse(text);
        if (parse(format(value)) != value)
            std::abort();
    } catch (const ScheduleError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        roundTrip(text, parsePairs, formatPairs);
        break;
    case 1:
        roundTrip(text, parseCycle, formatCycle);
        break;
    default:
        roundTrip(text, parseBands, formatBands);
        break;
    }
    return 0;
}

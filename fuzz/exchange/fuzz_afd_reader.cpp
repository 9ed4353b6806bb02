// AFD files of any shape, under a file name that declares a REP kind or not
// (the first byte chooses). The reader must refuse a file at its header or
// read it to the end with every record inside the line limit, every punch it
// calls readable carrying a valid day and minute, counts that never exceed
// the records returned, and all of the input consumed.
#include "exchange/afd_reader.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace keldo::exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"AFD.txt", "AFD_REP_C.txt", "AFD_REP_A.txt",
                                         "AFD_REP_P.txt"};
    const char* name = kNames[size > 0 ? data[0] % 4 : 0];
    if (size > 0) {
        ++data;
        --size;
    }
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    try {
        AfdReader reader(buffer, QString::fromLatin1(name));
        AfdRecord r;
        qint64 returned = 0, lastLine = 1;
        while (reader.next(r)) {
            ++returned;
            if (r.line <= lastLine || r.text.size() > afd::kMaxLineBytes)
                std::abort();
            lastLine = r.line;
            if (r.status == AfdRecord::Status::Ok && r.isPunch() &&
                (!r.day.isValid() || !r.time.isValid() || r.time.second() != 0))
                std::abort();
            if (r.type != 0 && (r.type < 2 || r.type > 7))
                std::abort();
        }
        qint64 counted = 0;
        for (int t = 2; t <= 7; ++t)
            counted += reader.recordsOfType(t);
        if (counted > returned || reader.bytesRead() != qint64(size))
            std::abort();
    } catch (const AfdFormatError&) {
    }
    return 0;
}

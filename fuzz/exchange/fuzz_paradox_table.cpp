// Paradox tables of any shape, as an old installation may hand them over:
// the first 4 bytes give the length of the data file, the rest of the input
// is split into the data file and its ".mb" blob file. Opening may refuse
// the table with a message; reading every record may report a record as
// unreadable; neither may crash, hang or read outside the files.
#include "exchange/paradox_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace keldo::exchange;

namespace {

// More records than this are read only up to it; the reader itself stops
// at the end of the block chain, or at a block outside the file.
constexpr int kMostRecords = 20000;

void write(const QString& file, const uint8_t* data, size_t size) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    uint32_t dbSize = 0;
    const size_t n = std::min(size, sizeof dbSize);
    std::memcpy(&dbSize, data, n);
    data += n;
    size -= n;
    dbSize = uint32_t(std::min<size_t>(dbSize, size));
    const QString db = dir.filePath("T.DB");
    write(db, data, dbSize);
    write(dir.filePath("t.mb"), data + dbSize, size - dbSize);
    try {
        ParadoxTable table(db);
        QVariantList row;
        QString problem;
        for (int i = 0; i < kMostRecords && table.next(row, problem) != ParadoxTable::End; ++i) {
        }
    } catch (const ExchangeError&) {
    }
    return 0;
}

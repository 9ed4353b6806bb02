/*
 * Reads the rows of a Paradox data file as lists of QVariant values, one per field, with pxlib
 * used to open the table and to decode single numeric fields. The constructor first checks the
 * header and walks the chain of data blocks with its own file handle, so that anything pxlib would
 * misread is refused with an ExchangeError. Only then does pxlib parse the header, and its field
 * list is checked again against the first pass. Rows are then read by next() one block at a time
 * along the chain through a second read-only handle, each field is turned into a value by
 * decode(), and blob() reaches into the ".mb" file, which is opened only when a blob first needs
 * it. Text goes through text(), which uses iconv for the table's code page and a CP1252 converter
 * otherwise.
 */
#include "paradox_reader.h"

#include "platform/cp1252.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <mutex>
#include <optional>
#include <unistd.h>
// pxlib declares its C functions without extern "C".
extern "C" {
#include <paradox.h>
}

namespace keldo::exchange {
namespace {

// Positions in the data file's header that are checked before pxlib reads
// it (all little-endian).
constexpr int kRecordSizeOffset = 0x00;  // u16
constexpr int kHeaderSizeOffset = 0x02;  // u16
constexpr int kBlockSizeKbOffset = 0x05; // u8: 1, 2, 3, 4, 8, 16 or 32
constexpr int kRecordCountOffset = 0x06; // u32
constexpr int kFileBlocksOffset = 0x0C;  // u16
constexpr int kFirstBlockOffset = 0x0E;  // u16
constexpr int kLastBlockOffset = 0x10;   // u16
constexpr int kFieldCountOffset = 0x21;  // u16
// In a file with the short header the field list starts right here (see fieldsAt in checkHeader).
constexpr int kMinimumHeader = 0x58;     // the fixed part of every version
constexpr int kFileVersionOffset = 0x39; // u8: 5 and later (Paradox 4 on) have the longer header
constexpr int kLongHeaderVersion = 5;
constexpr int kOldEncryptionOffset = 0x25; // u32, tables before Paradox 4; later ones
constexpr quint32 kNoOldKey = 0xFF00FF00;  // hold this there and their key at 0x5C
constexpr int kEncryptionOffset = 0x5C;    // u32, Paradox 4 on
constexpr int kLongHeader = 0x60;
constexpr int kLongFieldListOffset = 0x78; // types and lengths, Paradox 4 on
constexpr int kFieldTypeSize = 2;          // type and length of each field
// The records of a block follow these 6 bytes, so a block holds (blockSize - 6) / recordSize
// records; for a 2 KB block and 100-byte records, (2048 - 6) / 100 = 20.
constexpr int kDataBlockHeader = 6;        // next, previous, last record offset
constexpr int kNextBlockOffset = 0;        // u16, in a data block
constexpr int kLastRecordOffset = 4;       // s16: offset of the last record; < 0 when empty
constexpr int kMaxFields = 255;
constexpr int kMaxFieldSize = 255; // alpha, bytes; a blob's leading bytes plus its pointer
constexpr int kBcdSize = 17;

// Day 1 of the format is 1 January of year 1; Julian day of that date.
constexpr qint64 kJulianDayOfDayZero = 1721425;
// Splits a timestamp into whole days and a remainder, and bounds a time of day.
constexpr double kMsPerDay = 86400000.0;

// PX_boot runs once per process, even when several tables are opened at once from different
// threads.
void bootPxlib() {
    static std::once_flag once;
    std::call_once(once, [] { PX_boot(); });
}

// Read unaligned little-endian values from a raw pointer; the caller must make sure that 2 or 4
// bytes are there.
quint16 u16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

// Lets decode take a field of any type as empty; with n of zero it returns true.
bool allZero(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Type 12, for example, gives "0x0c".
QString fieldTypeName(int type) {
    return QStringLiteral("0x%1").arg(type, 2, 16, QLatin1Char('0'));
}

// Whether a field of `type` may have `length` bytes: numbers, dates and
// times have their fixed size (pxlib copies that many bytes into a
// variable of that size), text and blobs a range.
bool lengthFits(int type, int length) {
    // Serves both the raw field list in checkHeader and the list pxlib parsed in the constructor.
    switch (type) {
    case paradox::kLogical:
        return length == 1;
    case paradox::kShort:
        return length == 2;
    case paradox::kLong:
    case paradox::kAutoInc:
    case paradox::kDate:
    case paradox::kTime:
        return length == 4;
    case paradox::kNumber:
    case paradox::kCurrency:
    case paradox::kTimestamp:
        return length == 8;
    case paradox::kBcd:
        return length == kBcdSize;
    case paradox::kMemoBlob:
    case paradox::kBlob:
    case paradox::kFormattedMemo:
    case paradox::kOle:
    case paradox::kGraphic:
        // At least the pointer's size, so that blob() never gets a negative leader.
        return length >= paradox::kBlobPointerSize && length <= kMaxFieldSize;
    default:
        // Alpha and any type not named above, unknown ones included; an unknown type passes here
        // and is refused field by field in decode.
        return length >= 1 && length <= kMaxFieldSize;
    }
}

// Standard error sent to /dev/null for the life of the object.
class QuietStandardError {
public:
    // Flushing first sends what was already buffered to the real standard error and not to
    // /dev/null. When dup fails, standard error is left as it is.
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    // Flushing before the restore keeps output buffered while quiet from showing up after it.
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    // -1 when dup failed; the destructor then leaves standard error alone.
    int saved_ = -1;
};

} // namespace

// pxlib's document, its last complaint, and the converter of the table's
// code page.
struct ParadoxTable::Px {
    // The document is closed and deleted in the destructor before the FILE it reads from is
    // closed.
    pxdoc_t* doc = nullptr;
    FILE* file = nullptr; // pxlib does not close what it did not open
    QString lastError;
    // The value iconv_open returns on failure, used here to mean no converter; text() then falls
    // back to CP1252.
    iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);
    ~Px() {
        if (doc) {
            PX_close(doc);
            PX_delete(doc);
        }
        if (file)
            std::fclose(file);
        if (toUtf8 != reinterpret_cast<iconv_t>(-1))
            iconv_close(toUtf8);
    }
};

// The exact name is tried first, then a case-insensitive scan that includes hidden and system
// files. An empty string means no match, and a missing folder lists nothing, so it gives one too.
QString findFileNoCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (dir.exists(name) && QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

// The order matters. checkHeader runs before pxlib sees the file, and it sets countDiffers_ and
// recordSize_, which are used further down.
ParadoxTable::ParadoxTable(const QString& dataFile) : file_(dataFile), px_(std::make_unique<Px>()) {
    bootPxlib();
    checkHeader();

    px_->doc = PX_new();
    if (!px_->doc)
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("Memória insuficiente para ler %1.").arg(file_));
    // The handler writes into the Px that owns the document, so it never outlives the object it
    // writes to.
    px_->doc->errorhandler_user_data = px_.get();
    px_->doc->errorhandler = [](pxdoc_t*, int, const char* msg, void* data) {
        static_cast<Px*>(data)->lastError = QString::fromLocal8Bit(msg).trimmed();
    };
    px_->doc->warnings = px_false;
    int opened = -1;
    {
        // pxlib prints to standard error, whatever its warning switch says,
        // when the header's record count and the blocks' disagree; the
        // blocks are what is read here.
        std::optional<QuietStandardError> quiet;
        if (countDiffers_)
            quiet.emplace();
        // Read only: PX_open_file opens the table for writing too, and an
        // old installation's files must stay exactly as they came.
        px_->file = std::fopen(QFile::encodeName(file_).constData(), "rb");
        if (px_->file)
            opened = PX_open_fp(px_->doc, px_->file);
        else
            px_->lastError = QString::fromLocal8Bit(std::strerror(errno));
    }
    // The message is the strerror text or pxlib's last complaint, and either may be empty.
    if (opened < 0)
        throw ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A tabela %1 não pôde ser lida (%2).").arg(file_, px_->lastError));
    const pxhead_t* head = px_->doc->px_head;
    // The header's count, which may differ from what the blocks hold; next() reads the blocks and
    // does not stop at this number.
    records_ = head->px_numrecords;
    codePage_ = head->px_doscodepage;
    // pxlib parsed the field list on its own, so its result is checked again with the same rules
    // as checkHeader.
    int sum = 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t& f = head->px_fields[i];
        ParadoxField pf{QString::fromLatin1(f.px_fname ? f.px_fname : ""),
                        static_cast<unsigned char>(f.px_ftype), f.px_flen};
        if (!lengthFits(pf.type, pf.length))
            throw ExchangeError(
                ExchangeError::Kind::File,
                QStringLiteral("A tabela %1 está danificada: o campo %2 tem tamanho %3.")
                    .arg(file_, pf.name)
                    .arg(pf.length));
        sum += pf.length;
        fields_ << pf;
    }
    if (sum != head->px_recordsize)
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("A tabela %1 está danificada: os campos somam %2 "
                                           "bytes e o registro tem %3.")
                                .arg(file_)
                                .arg(sum)
                                .arg(head->px_recordsize));
    // recordSize_ comes from checkHeader's raw read; a mismatch means pxlib read a different
    // header.
    if (head->px_recordsize != recordSize_)
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("A tabela %1 está danificada: registro de %2 bytes.")
                                .arg(file_)
                                .arg(head->px_recordsize));
    // A separate handle that loadBlock reads whole blocks through, apart from pxlib's FILE.
    data_.setFileName(file_);
    if (!data_.open(QIODevice::ReadOnly))
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("A tabela %1 não pôde ser aberta (%2).")
                                .arg(file_, data_.errorString()));

    // A code page of zero is taken as 1252; 850, for example, opens "CP850". When iconv_open
    // fails, toUtf8 stays unset and text uses CP1252.
    const int cp = codePage_ > 0 ? codePage_ : 1252;
    if (cp != 1252)
        px_->toUtf8 = iconv_open("UTF-8", QByteArray("CP" + QByteArray::number(cp)).constData());
}

ParadoxTable::~ParadoxTable() = default;

// The header's sizes against the file's: pxlib trusts them and would walk
// past the end of a truncated or damaged file.
void ParadoxTable::checkHeader() {
    // Its own handle, closed at the end of this function, so nothing here depends on pxlib.
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly))
        throw ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A tabela %1 não pôde ser aberta (%2).").arg(file_, f.errorString()));
    const qint64 size = f.size();
    // A file with the short header may have fewer than these 0x60 bytes.
    const QByteArray h = f.read(kLongHeader);
    auto damaged = [&](const QString& why) {
        return ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A tabela %1 não é uma tabela Paradox válida: %2.").arg(file_, why));
    };
    if (h.size() < kMinimumHeader)
        throw damaged(QStringLiteral("o arquivo tem só %1 bytes").arg(size));
    const char* p = h.constData();
    const int recordSize = u16(p + kRecordSizeOffset);
    const int headerSize = u16(p + kHeaderSizeOffset);
    const int blockKb = static_cast<unsigned char>(p[kBlockSizeKbOffset]);
    const quint32 records = u32(p + kRecordCountOffset);
    const int fileBlocks = u16(p + kFileBlocksOffset);
    const int firstBlock = u16(p + kFirstBlockOffset);
    const int lastBlock = u16(p + kLastBlockOffset);
    const int fieldCount = u16(p + kFieldCountOffset);
    // A table saved with a password has its blocks scrambled; pxlib would
    // unscramble them with the stored key into chains it follows forever.
    const bool longHeader = static_cast<unsigned char>(p[kFileVersionOffset]) >= kLongHeaderVersion;
    if (longHeader && h.size() < kLongHeader)
        throw damaged(QStringLiteral("o arquivo tem só %1 bytes").arg(size));
    const quint32 oldKey = u32(p + kOldEncryptionOffset);
    if ((oldKey != 0 && oldKey != kNoOldKey) || (longHeader && u32(p + kEncryptionOffset) != 0))
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("A tabela %1 está protegida por senha; tire a senha "
                                           "na versão para Windows e copie-a de novo.")
                                .arg(file_));
    static const int kBlockKbs[] = {1, 2, 3, 4, 8, 16, 32};
    if (std::find(std::begin(kBlockKbs), std::end(kBlockKbs), blockKb) == std::end(kBlockKbs))
        throw damaged(QStringLiteral("tamanho de bloco %1 KB").arg(blockKb));
    const qint64 blockSize = qint64(blockKb) * 1024;
    if (fieldCount < 1 || fieldCount > kMaxFields)
        throw damaged(QStringLiteral("%1 campos").arg(fieldCount));
    const int fieldsAt = longHeader ? kLongFieldListOffset : kMinimumHeader;
    // With the long header and 10 fields, the list ends at 0x78 + 20 = 140 bytes, so the header
    // must hold at least 140 bytes and fit in the file.
    if (headerSize < fieldsAt + fieldCount * kFieldTypeSize || headerSize > size)
        throw damaged(QStringLiteral("cabeçalho de %1 bytes").arg(headerSize));
    // The field list, as pxlib will read it: types whose lengths fit and
    // add up to the record.
    if (!f.seek(fieldsAt))
        throw damaged(QStringLiteral("cabeçalho ilegível"));
    const QByteArray list = f.read(fieldCount * kFieldTypeSize);
    if (list.size() != fieldCount * kFieldTypeSize)
        throw damaged(QStringLiteral("cabeçalho ilegível"));
    int sum = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const int type = static_cast<unsigned char>(list[i * kFieldTypeSize]);
        const int length = static_cast<unsigned char>(list[i * kFieldTypeSize + 1]);
        if (!lengthFits(type, length))
            throw damaged(QStringLiteral("o campo %1 é do tipo %2 com %3 bytes")
                              .arg(i + 1)
                              .arg(fieldTypeName(type))
                              .arg(length));
        sum += length;
    }
    if (sum != recordSize)
        throw damaged(QStringLiteral("os campos somam %1 bytes e o registro tem %2")
                          .arg(sum)
                          .arg(recordSize));
    // A record must fit in one block after the block's own 6-byte header.
    if (recordSize < 1 || recordSize > blockSize - kDataBlockHeader)
        throw damaged(QStringLiteral("registro de %1 bytes").arg(recordSize));
    if (headerSize + fileBlocks * blockSize > size)
        throw damaged(QStringLiteral("o cabeçalho diz %1 blocos e o arquivo tem %2 bytes")
                          .arg(fileBlocks)
                          .arg(size));
    // Block numbers start at 1 and 0 ends the chain, so a first or last block of 0 passes.
    if (firstBlock > fileBlocks || lastBlock > fileBlocks)
        throw damaged(QStringLiteral("bloco %1 além dos %2 do arquivo")
                          .arg(std::max(firstBlock, lastBlock))
                          .arg(fileBlocks));
    const qint64 perBlock = (blockSize - kDataBlockHeader) / recordSize;
    // For example 20 records per block and 5 blocks allow at most 100 records.
    if (qint64(records) > perBlock * fileBlocks)
        throw damaged(QStringLiteral("o cabeçalho diz %1 registros e os blocos cabem %2")
                          .arg(records)
                          .arg(perBlock * fileBlocks));
    // pxlib follows the chain of data blocks when it opens the table, and
    // follows it forever when a damaged block points back into it.
    qint64 inBlocks = 0;
    {
        int block = firstBlock;
        // walked stops a cycle: with 3 blocks and the chain 1, 2, 1, 2, the fourth step has walked
        // at 3 and throws.
        for (int walked = 0; block != 0; ++walked) {
            if (block > fileBlocks || walked >= fileBlocks)
                throw damaged(walked >= fileBlocks
                                  ? QStringLiteral("a cadeia de blocos dá voltas")
                                  : QStringLiteral("a cadeia de blocos leva ao bloco %1, fora "
                                                   "dos %2 da tabela")
                                        .arg(block)
                                        .arg(fileBlocks));
            char head[kDataBlockHeader];
            // Block n starts at headerSize + (n - 1) * blockSize.
            if (!f.seek(headerSize + (block - 1) * blockSize) ||
                f.read(head, sizeof head) != sizeof head)
                throw damaged(QStringLiteral("o bloco %1 não pôde ser lido").arg(block));
            // The last record's offset: a whole number of records inside the
            // block, or minus one record for an empty block. pxlib counts
            // records with anything else and reads memory it never set.
            const qint16 last = qint16(u16(head + kLastRecordOffset));
            // With 100-byte records, -100 marks an empty block, 300 means four records, and 250 is
            // refused; 6 + 300 + 100 must also fit in the block.
            if (last != -recordSize && (last < 0 || last % recordSize != 0 ||
                                        kDataBlockHeader + qint64(last) + recordSize > blockSize))
                throw damaged(QStringLiteral("o bloco %1 diz que seu último registro começa no "
                                             "byte %2")
                                  .arg(block)
                                  .arg(last));
            if (last >= 0)
                inBlocks += last / recordSize + 1;
            block = u16(head + kNextBlockOffset);
        }
    }
    // Only silences pxlib's complaint when it opens the file; a count that differs is not refused.
    countDiffers_ = inBlocks != records;
    // Kept for loadBlock and next, which read the blocks without pxlib.
    headerSize_ = headerSize;
    blockSize_ = blockSize;
    recordSize_ = recordSize;
    fileBlocks_ = fileBlocks;
    firstBlock_ = firstBlock;
}

// Bytes below 0x80 are taken as they are; other text goes through iconv or the CP1252 fallback.
QString ParadoxTable::text(const char* bytes, qsizetype size) const {
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, size);
    if (px_->toUtf8 == reinterpret_cast<iconv_t>(-1))
        return QString::fromStdString(platform::cp1252ToUtf8(std::string_view(bytes, size)));
    // Four output bytes for each input byte leave room for the three-byte replacement character.
    QByteArray out(size * 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size_t(size);
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    // Resets the converter's state, which is kept between calls on this table.
    iconv(px_->toUtf8, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        // On failure one input byte is skipped and replaced. With fewer than 3 bytes of room left,
        // the loop stops and the text converted so far is returned.
        if (iconv(px_->toUtf8, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            // A byte the code page does not define: keep the place visible.
            if (outLeft < 3)
                break;
            std::memcpy(o, "\xEF\xBF\xBD", 3); // U+FFFD
            o += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }
    }
    // Only the bytes written are kept.
    out.truncate(o - out.data());
    return QString::fromUtf8(out);
}

// Loads block number into block_ and sets how many records it holds. It returns false with a
// problem when the number is outside the file, the walk has passed the file's block count (the
// same cycle guard as checkHeader, counted over the whole read), or the block cannot be read or is
// damaged.
bool ParadoxTable::loadBlock(int number, QString& problem) {
    // A chain longer than the file's blocks runs in a circle.
    if (number < 1 || number > fileBlocks_ || ++blocksWalked_ > fileBlocks_) {
        problem = QStringLiteral("a cadeia de blocos leva ao bloco %1, fora dos %2 da tabela; "
                                 "os registros seguintes não puderam ser lidos")
                      .arg(number)
                      .arg(fileBlocks_);
        return false;
    }
    if (!data_.seek(headerSize_ + (number - 1) * blockSize_) ||
        (block_ = data_.read(blockSize_)).size() != blockSize_) {
        problem = QStringLiteral("o bloco %1 não pôde ser lido; os registros seguintes não "
                                 "puderam ser lidos")
                      .arg(number);
        return false;
    }
    const char* p = block_.constData();
    nextBlock_ = u16(p + kNextBlockOffset);
    const qint16 last = qint16(u16(p + kLastRecordOffset));
    // last 300 with 100-byte records gives 4; a negative last gives 0, and next() moves past such
    // a block.
    inBlock_ = last < 0 ? 0 : last / recordSize_ + 1;
    taken_ = 0;
    // The same rule as in checkHeader, checked again for each block as it is read.
    if (last >= 0 && (last % recordSize_ != 0 ||
                      kDataBlockHeader + qint64(inBlock_) * recordSize_ > blockSize_)) {
        problem = QStringLiteral("o bloco %1 está danificado; os registros seguintes não "
                                 "puderam ser lidos")
                      .arg(number);
        return false;
    }
    return true;
}

// Row gives one value per field, in field order. Unreadable comes with a problem: after a bad
// field only that row is lost, but after a bad block broken_ is set and every later call returns
// End. recordNumber_ counts unreadable rows too.
ParadoxTable::ReadResult ParadoxTable::next(QVariantList& values, QString& problem) {
    values.clear();
    if (broken_)
        return End;
    // Loops so that empty blocks are passed over until a block with records or the end of the
    // chain.
    while (taken_ >= inBlock_) {
        // The first call starts at firstBlock_; later ones follow the link read from the last
        // block.
        const int number = started_ ? nextBlock_ : firstBlock_;
        if (number == 0)
            return End;
        started_ = true;
        if (!loadBlock(number, problem)) {
            broken_ = true;
            ++recordNumber_;
            return Unreadable;
        }
    }
    ++recordNumber_;
    // taken_ moves on before the row is decoded, so a row that fails is not read again on the next
    // call.
    const char* p = block_.constData() + kDataBlockHeader + qint64(taken_++) * recordSize_;
    for (const ParadoxField& f : fields_) {
        QString why;
        QVariant v = decode(f, p, why);
        // The first field that fails rejects the whole row, and values is cleared so the caller
        // gets nothing partial.
        if (!why.isEmpty()) {
            problem = QStringLiteral("campo %1: %2").arg(f.name, why);
            values.clear();
            return Unreadable;
        }
        values << v;
        // The lengths add up to the record size, as checked in the constructor, so p stays inside
        // the record.
        p += f.length;
    }
    return Row;
}

QVariant ParadoxTable::decode(const ParadoxField& f, const char* data, QString& problem) {
    // Every type keeps an empty field as bytes of zero.
    if (allZero(data, f.length))
        return QVariant();
    pxdoc_t* doc = px_->doc;
    char* d = const_cast<char*>(data);
    switch (f.type) {
    case paradox::kAlpha: {
        // Alpha is padded with zero bytes; "ABC" in a 10-byte field gives 3 bytes.
        const void* end = std::memchr(data, 0, size_t(f.length));
        const qsizetype n = end ? static_cast<const char*>(end) - data : f.length;
        // A field whose first byte is zero but not the rest also counts as empty.
        return n == 0 ? QVariant() : QVariant(text(data, n));
    }
    case paradox::kShort: {
        short v = 0;
        PX_get_data_short(doc, d, f.length, &v);
        // Short, Long and AutoInc all come back as qlonglong, so the caller meets one integer
        // type.
        return qlonglong(v);
    }
    case paradox::kLong:
    case paradox::kAutoInc: {
        long v = 0;
        PX_get_data_long(doc, d, f.length, &v);
        return qlonglong(v);
    }
    case paradox::kNumber:
    case paradox::kCurrency: {
        double v = 0;
        PX_get_data_double(doc, d, f.length, &v);
        return v;
    }
    case paradox::kLogical: {
        char v = 0;
        PX_get_data_byte(doc, d, f.length, &v);
        return v != 0;
    }
    case paradox::kDate: {
        long days = 0;
        PX_get_data_long(doc, d, f.length, &days);
        // Day 1 becomes Julian day 1721426, the first day of the format.
        const QDate day = QDate::fromJulianDay(days + kJulianDayOfDayZero);
        if (days <= 0 || !day.isValid()) {
            problem = QStringLiteral("data inválida (dia %1)").arg(days);
            return {};
        }
        return day;
    }
    case paradox::kTime: {
        long ms = 0;
        PX_get_data_long(doc, d, f.length, &ms);
        // Only 0 to 86399999 ms, one day less one ms, is a valid time.
        if (ms < 0 || ms >= long(kMsPerDay)) {
            problem = QStringLiteral("hora inválida (%1 ms)").arg(ms);
            return {};
        }
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case paradox::kTimestamp: {
        double ms = 0;
        PX_get_data_double(doc, d, f.length, &ms);
        // A value of 1.5 days in ms gives days 1 and a rest of 43200000, noon of day 1. The 4e6
        // bound keeps the Julian day within what the conversion takes.
        const double days = std::floor(ms / kMsPerDay);
        const QDate day = std::isfinite(days) && days > 0 && days < 4e6
                              ? QDate::fromJulianDay(qint64(days) + kJulianDayOfDayZero)
                              : QDate();
        if (!day.isValid()) {
            problem = QStringLiteral("data e hora inválidas");
            return {};
        }
        const int rest = int(std::llround(ms - days * kMsPerDay));
        // A rest that rounds up to a whole day, such as 86399999.6, is held at 86399999.
        return QDateTime(day, QTime::fromMSecsSinceStartOfDay(std::min(rest, 86399999)));
    }
    case paradox::kMemoBlob:
    case paradox::kFormattedMemo:
    case paradox::kBlob:
    case paradox::kOle:
    case paradox::kGraphic:
        return blob(f, data, problem);
    case paradox::kBcd: {
        char* v = nullptr;
        // A BCD that pxlib cannot turn into text comes in empty, with no problem reported, and the
        // row is kept.
        if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(d), f.length, &v) <= 0 || !v)
            return {};
        const QString s = QString::fromLatin1(v);
        // The string was allocated by pxlib and is released with the document's own free.
        doc->free(doc, v);
        return s;
    }
    case paradox::kBytes:
        return QByteArray(data, f.length);
    default:
        // Every non-empty value in a field of this type makes its row unreadable.
        problem = QStringLiteral("tipo de campo desconhecido %1").arg(fieldTypeName(f.type));
        return {};
    }
}

// A blob keeps its first bytes in the record and the whole of it in the
// ".mb" file, unless it fits in those first bytes.
QVariant ParadoxTable::blob(const ParadoxField& f, const char* data, QString& problem) {
    // The record holds the leader first and then the pointer: the offset in the ".mb" file at the
    // leader's end and the size 4 bytes after it.
    const int leader = f.length - paradox::kBlobPointerSize;
    const char* pointer = data + leader;
    const quint32 offset = u32(pointer);
    const quint32 size = u32(pointer + 4);
    const bool isText = f.type == paradox::kMemoBlob || f.type == paradox::kFormattedMemo;
    auto result = [&](const QByteArray& bytes) -> QVariant {
        return isText ? QVariant(text(bytes.constData(), bytes.size())) : QVariant(bytes);
    };
    // A blob with a size of zero comes in empty even when its leader holds bytes.
    if (size == 0)
        return {};
    // A blob that fits in the leader is taken from the record, and the ".mb" file is not touched.
    if (size <= quint32(leader))
        return result(QByteArray(data, int(size)));

    // The ".mb" file is opened once, on the first blob that needs it. After a failure mbOpen_
    // stays false, so each later blob tries again and reports the same problem.
    if (!mbOpen_) {
        const QFileInfo info(file_);
        const QString mb = findFileNoCase(info.absolutePath(), info.completeBaseName() + ".mb");
        mb_.setFileName(mb);
        if (mb.isEmpty() || !mb_.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("o arquivo %1.MB não pôde ser aberto")
                          .arg(info.completeBaseName().toUpper());
            return {};
        }
        mbOpen_ = true;
    }
    // The low byte is an index and the rest the block's position; offset 0x1203 gives block 0x1200
    // and index 3. Index 0xFF marks a blob with a block of its own.
    const qint64 block = offset & ~quint32(0xFF);
    const int index = int(offset & 0xFF);
    const qint64 mbSize = mb_.size();
    auto readAt = [&](qint64 at, qint64 n, QByteArray& out) {
        // Every read is bounded by the file's size before the seek, so a damaged offset or size
        // cannot reach past the end.
        if (at < 0 || n < 0 || at + n > mbSize || !mb_.seek(at))
            return false;
        out = mb_.read(n);
        return out.size() == n;
    };
    QByteArray head;
    if (block == 0 || !readAt(block, paradox::kMbIndexOffset, head)) {
        problem = QStringLiteral("blob fora do arquivo .MB (posição %1)").arg(offset);
        return {};
    }
    qint64 start = 0;
    if (index == 0xFF) {
        // The block's type byte and the size stored at byte 3 must agree with the record's size.
        if (head[0] != paradox::kMbSingleBlob || u32(head.constData() + 3) < size) {
            problem = QStringLiteral("bloco do arquivo .MB danificado (posição %1)").arg(block);
            return {};
        }
        start = block + paradox::kMbSingleHeaderSize;
    } else {
        QByteArray entry;
        if (head[0] != paradox::kMbSubAllocated ||
            !readAt(block + paradox::kMbIndexOffset + index * paradox::kMbIndexEntrySize,
                    paradox::kMbIndexEntrySize, entry)) {
            problem = QStringLiteral("bloco do arquivo .MB danificado (posição %1)").arg(block);
            return {};
        }
        // The entry's first byte counts paragraphs from the block's start. The blob must begin
        // after the index and end inside the block.
        const qint64 at = qint64(static_cast<unsigned char>(entry[0])) * paradox::kMbParagraph;
        if (at < paradox::kMbIndexOffset || at + size > paradox::kMbBlockSize) {
            problem = QStringLiteral("blob danificado no arquivo .MB (posição %1)").arg(offset);
            return {};
        }
        start = block + at;
    }
    QByteArray bytes;
    if (!readAt(start, size, bytes)) {
        problem = QStringLiteral("o arquivo .MB termina antes do blob (posição %1)").arg(offset);
        return {};
    }
    return result(bytes);
}

} // namespace keldo::exchange

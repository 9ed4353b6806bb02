// A Paradox table of the Windows installation (a ".db" data file and, for
// memo and graphic fields, its ".mb" blob file), read record by record.
//
//   ParadoxTable t("/old/DADOS/FUNCIONA.DB");   // throws ExchangeError
//   QVariantList row;
//   QString problem;
//   while (auto r = t.next(row, problem))
//       if (r == ParadoxTable::Unreadable) report(t.recordNumber(), problem);
//
// pxlib parses the data file's header and field list and converts the
// stored numbers and dates. The records are read here, block by block along
// the chain of data blocks as the engine keeps them: pxlib looks every
// record up from the first block, which grows with the square of the table.
// The file comes from outside and pxlib trusts it, so before pxlib sees it
// the header is checked against the file's size, the chain of blocks is
// followed to its end (no loop, no block outside the file, every block's
// record count whole), every field's length against its type, and a table
// saved with a password is refused: each of those made pxlib loop forever
// or overrun a buffer. The files are opened read-only. Blobs are read here
// from the ".mb" file: the pxlib of Debian 12 overruns a stack buffer while
// it opens any ".mb" file. Text is converted from the code page the table's
// header names (850, 1252, 860...) to Unicode.
//
// Plain Qt Core: no widgets.
#pragma once

#include "exchange_common.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace keldo::exchange {

// The field types of the data file's header, as the format numbers them.
namespace paradox {
inline constexpr int kAlpha = 0x01;
inline constexpr int kDate = 0x02;
inline constexpr int kShort = 0x03;
inline constexpr int kLong = 0x04;
inline constexpr int kCurrency = 0x05;
inline constexpr int kNumber = 0x06;
inline constexpr int kLogical = 0x09;
inline constexpr int kMemoBlob = 0x0C;
inline constexpr int kBlob = 0x0D;
inline constexpr int kFormattedMemo = 0x0E;
inline constexpr int kOle = 0x0F;
inline constexpr int kGraphic = 0x10;
inline constexpr int kTime = 0x14;
inline constexpr int kTimestamp = 0x15;
inline constexpr int kAutoInc = 0x16;
inline constexpr int kBcd = 0x17;
inline constexpr int kBytes = 0x18;

// The part of a blob field kept in the record after its leading bytes:
// offset in the ".mb" file (4), length (4), modification number (2).
inline constexpr int kBlobPointerSize = 10;
// Blob file blocks: 4 KiB each, a type byte first.
inline constexpr int kMbBlockSize = 4096;
inline constexpr int kMbSingleBlob = 2;       // one blob in one or more blocks
inline constexpr int kMbSubAllocated = 3;     // up to 64 small blobs
inline constexpr int kMbSingleHeaderSize = 9; // type, blocks, length, modification
inline constexpr int kMbIndexOffset = 12;     // table of a sub-allocated block
inline constexpr int kMbIndexEntrySize = 5;   // offset/16, length/16, modification, length%16
inline constexpr int kMbParagraph = 16;
} // namespace paradox

struct ParadoxField {
    QString name;
    int type = 0;   // paradox::k...
    int length = 0; // bytes in the record
};

class ParadoxTable {
public:
    // Opens the data file and, when the table has blob fields, the ".mb"
    // file beside it (its name matched without regard to case). Throws
    // ExchangeError (Portuguese, naming the file) when the file cannot be
    // read, is not a Paradox table, or its header does not agree with its
    // size; a missing ".mb" file is not an error until a record needs it.
    explicit ParadoxTable(const QString& dataFile);
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable&) = delete;
    ParadoxTable& operator=(const ParadoxTable&) = delete;

    const QString& fileName() const { return file_; }
    const QList<ParadoxField>& fields() const { return fields_; }
    // The records the header counts (the blocks may hold fewer when damaged).
    int recordCount() const { return records_; }
    // The DOS code page of the header (850, 1252...); 0 when the header
    // names none, and the text is then read as Windows-1252.
    int codePage() const { return codePage_; }

    enum ReadResult { End = 0, Row, Unreadable };
    // Reads the next record into `values`, one per field: QString (alpha,
    // memo), qlonglong (short, long, autoincrement), double (number,
    // currency), bool (logical), QDate, QTime, QDateTime, QByteArray (blob,
    // graphic, bytes), QString (BCD, as its digits); a null QVariant for an
    // empty field. Unreadable, with `problem` (Portuguese), when a value or
    // one of its blobs cannot be read (the next call goes on with the next
    // record) or a data block is damaged (the next call gives End).
    ReadResult next(QVariantList& values, QString& problem);
    // The number, from 1, of the record the last next() read.
    int recordNumber() const { return recordNumber_; }

private:
    struct Px;
    QVariant decode(const ParadoxField& f, const char* data, QString& problem);
    QVariant blob(const ParadoxField& f, const char* data, QString& problem);
    QString text(const char* bytes, qsizetype size) const;
    void checkHeader();
    bool loadBlock(int number, QString& problem);

    QString file_;
    QList<ParadoxField> fields_;
    int records_ = 0;
    int codePage_ = 0;
    std::unique_ptr<Px> px_;
    // The data blocks: where they start, their size, the chain's position.
    QFile data_;
    qint64 headerSize_ = 0;
    qint64 blockSize_ = 0;
    int recordSize_ = 0;
    int fileBlocks_ = 0;
    int firstBlock_ = 0;
    QByteArray block_;
    int nextBlock_ = 0; // after the current one; 0 at the chain's end
    int inBlock_ = 0;   // records of the current block
    int taken_ = 0;     // of them already read
    int blocksWalked_ = 0;
    bool started_ = false;
    bool broken_ = false;
    bool countDiffers_ = false; // the header's record count and the blocks' disagree
    int recordNumber_ = 0;
    QFile mb_;
    bool mbOpen_ = false;
};

// The file in `folder` whose name equals `name` without regard to case;
// empty when there is none.
QString findFileNoCase(const QString& folder, const QString& name);

} // namespace keldo::exchange

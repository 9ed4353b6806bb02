/*
 * Writes Paradox tables through pxlib. paradoxFieldsFor turns a schema table's fields into Paradox
 * types and byte widths. The constructor creates the data file from that list, plus a blob file
 * when any field is a memo, blob or graphic. append packs each row into one fixed-size record
 * buffer, field after field, and hands it to pxlib. Text bound for the file goes through encode,
 * which converts UTF-8 to the table's code page. The pxlib document, its last error text and the
 * iconv converter live together in Px, which both finish and the destructor close.
 */
#include "paradox_writer.h"

#include "db/schema_types.h"
#include "platform/cp1252.h"

#include <QFileInfo>
#include <cstring>
#include <iconv.h>
#include <mutex>
// pxlib declares its C functions without extern "C".
extern "C" {
#include <paradox.h>
}

namespace keldo::exchange {
namespace {

// Dates are stored as a day count from the day with this Julian day number: append subtracts it
// from QDate::toJulianDay, so two dates a day apart are stored one apart.
constexpr qint64 kJulianDayOfDayZero = 1721425;
// Bytes of a memo kept in the record before the blob pointer.
constexpr int kMemoLeader = 10;
// The alpha width a text field gets when the schema gives it no size above zero.
constexpr int kUnboundedAlpha = 255;

} // namespace

// close() sets doc to null, so a second close from the destructor after finish does nothing, and
// append can tell a closed table by the null doc.
struct ParadoxWriter::Px {
    pxdoc_t* doc = nullptr;
    QString lastError;
    int codePage = 1252;
    // -1 is iconv_open's failure value and here means "no converter": while it holds, encode uses
    // the Windows-1252 conversion, which is the case for code page 1252.
    iconv_t fromUtf8 = reinterpret_cast<iconv_t>(-1);
    void close() {
        if (doc) {
            PX_close(doc);
            PX_delete(doc);
            doc = nullptr;
        }
    }
    ~Px() {
        close();
        if (fromUtf8 != reinterpret_cast<iconv_t>(-1))
            iconv_close(fromUtf8);
    }
};

QList<ParadoxField> paradoxFieldsFor(const db::TableDef& table) {
    QList<ParadoxField> out;
    for (const db::FieldDef& f : table.fields) {
        // Starts as alpha of the schema width (255 when unsized), which the String case keeps;
        // each other case listed replaces it.
        ParadoxField p{f.name, paradox::kAlpha, f.size > 0 ? f.size : kUnboundedAlpha};
        switch (f.type) {
        case db::FieldType::String:
            break;
        case db::FieldType::Memo:
            // A memo takes 20 bytes in the record: 10 leading bytes plus the 10-byte pointer into
            // the ".mb" file. Blob fields get the same width, as a graphic.
            p = {f.name, paradox::kMemoBlob, kMemoLeader + paradox::kBlobPointerSize};
            break;
        case db::FieldType::SmallInt:
            p = {f.name, paradox::kShort, 2};
            break;
        case db::FieldType::Integer:
            p = {f.name, paradox::kLong, 4};
            break;
        case db::FieldType::Float:
            p = {f.name, paradox::kNumber, 8};
            break;
        case db::FieldType::Boolean:
            p = {f.name, paradox::kLogical, 1};
            break;
        case db::FieldType::Date:
            p = {f.name, paradox::kDate, 4};
            break;
        case db::FieldType::Time:
            p = {f.name, paradox::kTime, 4};
            break;
        case db::FieldType::DateTime:
            p = {f.name, paradox::kTimestamp, 8};
            break;
        case db::FieldType::Blob:
            p = {f.name, paradox::kGraphic, kMemoLeader + paradox::kBlobPointerSize};
            break;
        }
        out << p;
    }
    return out;
}

ParadoxWriter::ParadoxWriter(const QString& dataFile, const QList<ParadoxField>& fields,
                             int codePage)
    : px_(std::make_unique<Px>()), fields_(fields), file_(dataFile) {
    // PX_boot runs once per process, however many writers are made, on whichever thread gets here
    // first.
    static std::once_flag once;
    std::call_once(once, [] { PX_boot(); });
    px_->codePage = codePage;
    if (codePage != 1252)
        px_->fromUtf8 =
            iconv_open(QByteArray("CP" + QByteArray::number(codePage)).constData(), "UTF-8");
    px_->doc = PX_new();
    // The handler gets this pointer back as `data`. Px sits behind unique_ptr, so the address
    // stays fixed while doc lives. Each throw below quotes lastError, pxlib's latest message.
    px_->doc->errorhandler_user_data = px_.get();
    px_->doc->errorhandler = [](pxdoc_t*, int, const char* msg, void* data) {
        static_cast<Px*>(data)->lastError = QString::fromLocal8Bit(msg).trimmed();
    };
    pxdoc_t* doc = px_->doc;
    // pxlib owns the field list from here and frees it with its allocator.
    auto* list = static_cast<pxfield_t*>(
        doc->malloc(doc, sizeof(pxfield_t) * size_t(fields.size()), "field list"));
    // size sums the field widths and becomes the record buffer's length; blobs decides whether a
    // ".mb" file is set up.
    int size = 0;
    bool blobs = false;
    for (int i = 0; i < fields.size(); ++i) {
        // Names go to pxlib as Latin-1 copies made with PX_strdup on doc, the same document whose
        // allocator made the list.
        list[i].px_fname = PX_strdup(doc, fields[i].name.toLatin1().constData());
        list[i].px_ftype = char(fields[i].type);
        list[i].px_flen = fields[i].length;
        list[i].px_fdc = 0;
        size += fields[i].length;
        blobs = blobs || fields[i].type == paradox::kMemoBlob ||
                fields[i].type == paradox::kGraphic || fields[i].type == paradox::kBlob;
    }
    const QFileInfo info(dataFile);
    // If this throws, px_ is already constructed, so its destructor closes and deletes doc as the
    // exception leaves the constructor.
    if (PX_create_file(doc, list, int(fields.size()), QFile::encodeName(dataFile).constData(),
                       pxfFileTypNonIndexDB) < 0)
        throw ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A tabela %1 não pôde ser criada (%2).").arg(dataFile, px_->lastError));
    PX_set_parameter(doc, "tablename", info.completeBaseName().toLatin1().constData());
    PX_set_value(doc, "codepage", float(codePage));
    if (blobs) {
        // The blob file's extension follows the data file's case: "FUNCIONA.DB" gives
        // "FUNCIONA.MB", "funciona.db" gives "funciona.mb"; a suffix with no lowercase letters
        // counts as upper.
        const bool upper = info.suffix() == info.suffix().toUpper();
        const QString mb = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                           (upper ? QStringLiteral(".MB") : QStringLiteral(".mb"));
        if (PX_set_blob_file(doc, QFile::encodeName(mb).constData()) < 0)
            throw ExchangeError(
                ExchangeError::Kind::File,
                QStringLiteral("O arquivo %1 não pôde ser criado (%2).").arg(mb, px_->lastError));
    }
    // One buffer reused by every append, as long as one record.
    record_.resize(size);
}

ParadoxWriter::~ParadoxWriter() = default;

QByteArray ParadoxWriter::encode(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    if (px_->fromUtf8 == reinterpret_cast<iconv_t>(-1))
        return QByteArray::fromStdString(platform::utf8ToCp1252(utf8.toStdString()));
    QByteArray out(utf8.size() * 2 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    // Resets the converter's shift state, since the same iconv_t serves every call.
    iconv(px_->fromUtf8, nullptr, nullptr, nullptr, nullptr);
    // iconv converts as far as it can. Each time it stops at a character the code page lacks, one
    // '?' is written. The input then skips that lead byte and its 10xxxxxx continuation bytes, so
    // a three-byte character gives one output byte.
    while (inLeft > 0 && iconv(px_->fromUtf8, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
        // A character the code page lacks: one "?" for its UTF-8 bytes.
        *o++ = '?';
        --outLeft;
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
    // Keeps only the bytes actually written.
    out.truncate(o - out.data());
    return out;
}

void ParadoxWriter::append(const QVariantList& values) {
    pxdoc_t* doc = px_->doc;
    if (!doc)
        throw ExchangeError(QStringLiteral("A tabela %1 já foi fechada.").arg(file_));
    // Zeroing first means a null value, or a field past the end of `values`, leaves its bytes all
    // zero.
    record_.fill(0);
    char* p = record_.data();
    for (int i = 0; i < fields_.size(); ++i) {
        const ParadoxField& f = fields_[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (!v.isNull()) {
            switch (f.type) {
            case paradox::kAlpha: {
                // Encoded text is cut to the field width, then zero-padded to width+1 bytes: for a
                // 10-byte field and a 4-byte name, 7 zeros follow, so b ends in a zero byte even
                // when the text fills the field.
                QByteArray b = encode(v.toString()).left(f.length);
                b.append(QByteArray(f.length - b.size() + 1, '\0'));
                PX_put_data_alpha(doc, p, f.length, b.data());
                break;
            }
            case paradox::kShort:
                PX_put_data_short(doc, p, f.length, short(v.toInt()));
                break;
            case paradox::kLong:
            case paradox::kAutoInc:
                PX_put_data_long(doc, p, f.length, v.toInt());
                break;
            case paradox::kNumber:
            case paradox::kCurrency:
                PX_put_data_double(doc, p, f.length, v.toDouble());
                break;
            case paradox::kLogical:
                PX_put_data_byte(doc, p, f.length, v.toBool() ? 1 : 0);
                break;
            case paradox::kDate:
                PX_put_data_long(doc, p, f.length,
                                 int(v.toDate().toJulianDay() - kJulianDayOfDayZero));
                break;
            case paradox::kTime:
                // Milliseconds since midnight: 02:03 is stored as 7,380,000.
                PX_put_data_long(doc, p, f.length, v.toTime().msecsSinceStartOfDay());
                break;
            case paradox::kTimestamp: {
                const QDateTime dt = v.toDateTime();
                // A timestamp is one double of milliseconds: days since the base day times
                // 86,400,000, plus the milliseconds of the time of day.
                const double days = double(dt.date().toJulianDay() - kJulianDayOfDayZero);
                PX_put_data_double(doc, p, f.length,
                                   days * 86400000.0 + dt.time().msecsSinceStartOfDay());
                break;
            }
            case paradox::kMemoBlob:
            case paradox::kBlob:
            case paradox::kGraphic: {
                // Memo text is encoded to the code page; blob and graphic bytes go as they are. An
                // empty value skips pxlib, so the record keeps its zeroed pointer.
                QByteArray b =
                    f.type == paradox::kMemoBlob ? encode(v.toString()) : v.toByteArray();
                if (!b.isEmpty() && PX_put_data_blob(doc, p, f.length, b.data(), int(b.size())) < 0)
                    throw ExchangeError(QStringLiteral("O blob do campo %1 não pôde ser gravado "
                                                       "em %2 (%3).")
                                            .arg(f.name, file_, px_->lastError));
                break;
            }
            default:
                // Byte fields are copied raw, cut to the width and left zero after a shorter
                // value; a type handled by no case stays all zero.
                if (f.type == paradox::kBytes) {
                    const QByteArray b = v.toByteArray().left(f.length);
                    std::memcpy(p, b.constData(), size_t(b.size()));
                }
                break;
            }
        }
        // p advances by the width whether or not a value was written, keeping each field at its
        // place in the record.
        p += f.length;
    }
    if (PX_put_record(doc, record_.data()) < 0)
        throw ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A tabela %1 não pôde ser gravada (%2).").arg(file_, px_->lastError));
}

// After this, append throws, since doc is null, and the destructor finds nothing left to close.
void ParadoxWriter::finish() {
    px_->close();
}

} // namespace keldo::exchange

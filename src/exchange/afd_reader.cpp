/*
 * Reads an AFD stream line by line. The constructor parses the first non-blank line as the header,
 * which fixes the layout. next() then trims each later line, counts it by type, pads it to its
 * layout length and passes it to parse671 or parse1510 for CRC, date and field checks. readLine
 * refills a chunk buffer and caps each line, so memory does not grow with the file. The CRC
 * variant is set from the file name or by the first record that only one variant accepts, and
 * every later checkCrc call uses it. next() recognises the trailer but does not return it; after
 * the trailer it skips one signature line and marks anything further as malformed.
 */
#include "afd_reader.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QIODevice>

namespace keldo::exchange {
namespace {

using namespace afd;

// Bytes pulled from the device per read. readLine scans this buffer for line ends, so a line may
// span several chunks.
constexpr qint64 kReadChunk = 64 * 1024;

// The `size` bytes at 1-based `pos` of a record.
QByteArray field(const QByteArray& r, int pos, int size) {
    // Converts the layouts' 1-based positions to QByteArray's 0-based index, so field(r, 10, 1) is
    // r[9], the type. mid() returns a shorter or empty array past the end of a short record, so a
    // missing field comes back short instead of going out of range.
    return r.mid(pos - 1, size);
}

// Empty counts as not digits, so an absent field fails every check that uses this.
bool isDigits(const QByteArray& s) {
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A number of digits only; -1 otherwise.
qint64 number(const QByteArray& s) {
    if (!isDigits(s))
        return -1;
    // With the 9-digit fields read here, the value stays well inside qint64.
    return s.toLongLong();
}

bool isHex(const QByteArray& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    // The loop accepts an empty array vacuously, so emptiness is rejected here after it.
    return !s.isEmpty();
}

// "AAAA-MM-DDThh:mm:ss-hhmm": the day and the minute, the seconds and the
// offset checked for shape and left out (the clock's wall time is the
// employee's).
bool parseIsoMinute(const QByteArray& s, QDate& day, QTime& time) {
    if (s.size() != kDateTimeSize)
        return false;
    // In the shape, 'd' is any digit, '?' is the offset sign + or -, and every other character
    // must match literally. For example, 2023-05-01T08:30:00-0300 passes at all 24 positions.
    static constexpr const char kShape[] = "dddd-dd-ddTdd:dd:dd?dddd";
    for (int i = 0; i < kDateTimeSize; ++i) {
        const char want = kShape[i];
        const char c = s[i];
        if (want == 'd' ? (c < '0' || c > '9') : want == '?' ? (c != '-' && c != '+') : c != want)
            return false;
    }
    // Year, month and day sit at offsets 0, 5 and 8. QDate gives an invalid date for month 13 or
    // 31 February, and isValid below catches it.
    day = QDate(s.mid(0, 4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt());
    time = QTime(s.mid(11, 2).toInt(), s.mid(14, 2).toInt());
    // The seconds at offset 17 are only checked to be under 60. They never reach `time`, so two
    // punches in the same minute get the same time.
    return day.isValid() && time.isValid() && s.mid(17, 2).toInt() < 60;
}

// DDMMAAAA and hhmm of the 1510 layout.
bool parse1510Minute(const QByteArray& d, const QByteArray& t, QDate& day, QTime& time) {
    if (d.size() != 8 || t.size() != 4 || !isDigits(d) || !isDigits(t))
        return false;
    // The 1510 date is day-first: 01052023 gives day 01, month 05 and year 2023, read from offsets
    // 0, 2 and 4.
    day = QDate(d.mid(4, 4).toInt(), d.mid(2, 2).toInt(), d.mid(0, 2).toInt());
    time = QTime(t.mid(0, 2).toInt(), t.mid(2, 2).toInt());
    return day.isValid() && time.isValid();
}

QByteArray trimmedRight(const QByteArray& line) {
    qsizetype n = line.size();
    // Only spaces and tabs are stripped here; readLine has already chopped a final CR.
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
        --n;
    return line.left(n);
}

// Gives the full length of each 671 record type, or 0 for others. parseRecord only calls this for
// types 2 to 7.
int expectedLength671(int type) {
    switch (type) {
    case 2:
        return kCompanyLength671;
    case 3:
        return kPunchLength671;
    case 4:
        return kClockLength671;
    case 5:
        return kEmployeeLength671;
    case 6:
        return kEventLength671;
    case 7:
        return kRepPPunchLength671;
    default:
        return 0;
    }
}

int expectedLength1510(int type, qsizetype length) {
    switch (type) {
    case 2:
        return kCompanyLength1510;
    case 3:
        // A 1510 punch is 34 bytes, or 38 when a CRC is appended. Any line longer than 34 is
        // judged against 38, so a 36-byte punch is padded to 38 and its last four bytes, two of
        // them blanks, are then read as the CRC field.
        return length > kPunchLength1510 ? kPunchWithCrcLength1510 : kPunchLength1510;
    case 4:
        return kClockLength1510;
    case 5:
        return kEmployeeLength1510;
    default:
        return 0;
    }
}

} // namespace

namespace {

// Both variants are reflected CRC-16s: a byte at a time through a table of
// the 256 remainders, eight times fewer steps than bit by bit on a file of
// a million records.
using CrcTable = std::array<quint16, 256>;
// Each entry is what one byte value leaves after eight bit-by-bit shifts with the reflected
// polynomial, so reflectedCrc does eight steps in one lookup.
constexpr CrcTable crcTable(quint16 reflectedPoly) {
    CrcTable t{};
    for (int n = 0; n < 256; ++n) {
        quint16 crc = quint16(n);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? quint16((crc >> 1) ^ reflectedPoly) : quint16(crc >> 1);
        t[n] = crc;
    }
    return t;
}
// 0xA001 and 0x8408 are 0x8005 and 0x1021 bit-reversed. Both tables are built at compile time.
constexpr CrcTable kModbusTable = crcTable(0xA001);
constexpr CrcTable kKermitTable = crcTable(0x8408);

quint16 reflectedCrc(const CrcTable& table, quint16 crc, const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table[(crc ^ quint8(data[i])) & 0xFF]);
    return crc;
}

} // namespace

quint16 crc16Modbus(const char* data, qsizetype size) {
    // The two variants differ only in their table and initial value: MODBUS starts from 0xFFFF and
    // KERMIT from 0.
    return reflectedCrc(kModbusTable, 0xFFFF, data, size);
}

quint16 crc16Kermit(const char* data, qsizetype size) {
    return reflectedCrc(kKermitTable, 0, data, size);
}

RepKind repKindOfFileName(const QString& fileName) {
    // completeBaseName drops only the last extension, so AFD_X_REP_C.txt becomes AFD_X_REP_C and
    // yields RepC. toUpper makes the suffix match case-insensitive.
    const QString base = QFileInfo(fileName).completeBaseName().toUpper();
    if (base.endsWith(QLatin1String("REP_C")))
        return RepKind::RepC;
    if (base.endsWith(QLatin1String("REP_A")))
        return RepKind::RepA;
    if (base.endsWith(QLatin1String("REP_P")))
        return RepKind::RepP;
    return RepKind::Unknown;
}

bool AfdTrailer::matches() const {
    // Compares only the first `types` slots: 6 for 671, and 4 for 1510, where parseHeader lowers
    // the count and the last two slots stay zero.
    for (int i = 0; i < types; ++i)
        if (declared[i] != read[i])
            return false;
    return true;
}

AfdReader::AfdReader(QIODevice& in, const QString& fileName) : in_(in) {
    nameKind_ = repKindOfFileName(fileName);
    // A name that declares a kind fixes the variant before any CRC is checked, the header's
    // included. REP-C means MODBUS; REP-A and REP-P mean KERMIT.
    if (nameKind_ != RepKind::Unknown) {
        variant_ = nameKind_ == RepKind::RepC ? CrcVariant::Modbus : CrcVariant::Kermit;
        variantFromName_ = true;
    }
    QByteArray line;
    bool overlong = false;
    // Skips blank lines before the header. An input made only of blank lines is reported as empty.
    for (;;) {
        if (readLine(line, overlong) == Line::End)
            throw AfdFormatError(QStringLiteral("o arquivo está vazio"));
        if (!trimmedRight(line).isEmpty())
            break;
    }
    // An overlong first line was cut at kMaxLineBytes and cannot be judged by its length, so it is
    // refused outright.
    if (overlong)
        throw AfdFormatError(QStringLiteral("a primeira linha não é um cabeçalho de AFD"));
    parseHeader(trimmedRight(line));
}

// Appends buffer bytes up to the next LF and refills the buffer when it is spent. It keeps at most
// kMaxLineBytes + 1 bytes; bytes beyond that are still consumed, so the next call starts on the
// next line. The returned line has no LF and no final CR.
AfdReader::Line AfdReader::readLine(QByteArray& line, bool& overlong) {
    line.clear();
    overlong = false;
    for (;;) {
        if (bufferPos_ >= buffer_.size()) {
            if (eof_)
                break;
            buffer_ = in_.read(kReadChunk);
            bufferPos_ = 0;
            if (buffer_.isEmpty()) {
                eof_ = true;
                break;
            }
        }
        const qsizetype nl = buffer_.indexOf('\n', bufferPos_);
        const qsizetype end = nl < 0 ? buffer_.size() : nl;
        // room allows one byte over the cap. A line of exactly 1024 bytes plus CR takes 1025
        // bytes, fits, and after the CR is chopped is 1024 bytes and not overlong. 1025 bytes
        // without a CR is truncated below and marked overlong.
        const qsizetype room = kMaxLineBytes + 1 - line.size();
        const qsizetype take = end - bufferPos_;
        if (take > room) {
            line.append(buffer_.constData() + bufferPos_, room);
            overlong = true;
        } else if (take > 0) {
            line.append(buffer_.constData() + bufferPos_, take);
        }
        // The LF is counted too, so bytesRead() reaches the full stream length after the last
        // line.
        consumed_ += (nl < 0 ? end : nl + 1) - bufferPos_;
        bufferPos_ = nl < 0 ? end : nl + 1;
        if (nl >= 0) {
            ++lineNo_;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > kMaxLineBytes) {
                line.truncate(kMaxLineBytes);
                overlong = true;
            }
            return Line::Record;
        }
    }
    // Returns End only when nothing was collected. A file ending in LF returns End on the call
    // after its last line.
    if (line.isEmpty())
        return Line::End;
    ++lineNo_; // a last line without its line end
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxLineBytes) {
        line.truncate(kMaxLineBytes);
        overlong = true;
    }
    return Line::Record;
}

void AfdReader::parseHeader(const QByteArray& line) {
    // A header has NSR 000000000 and type 1. A line shorter than 10 bytes is rejected before its
    // type byte is read.
    if (line.size() < kTypePos || field(line, 1, kNsrSize) != "000000000" ||
        line[kTypePos - 1] != '1')
        throw AfdFormatError(QStringLiteral("a primeira linha não é um cabeçalho de AFD"));
    // 671 is recognised by its exact length plus the version field. A 302-byte line with another
    // version fails the 1510 length test too and is refused.
    if (line.size() == kHeaderLength671 &&
        field(line, kVersionPos671, 3) == QByteArray(kVersion671)) {
        header_.layout = AfdLayout::Portaria671;
        // Only the 671 header carries a CRC. With the variant still unknown, this call may settle
        // it.
        if (!checkCrc(line))
            throw AfdFormatError(
                QStringLiteral("o CRC do cabeçalho não confere; o arquivo não pode ser lido"));
        header_.employerType = line[kEmployerTypePos671 - 1];
        header_.employer = QString::fromLatin1(field(line, kEmployerPos671, kEmployerSize));
        header_.companyName =
            QString::fromLatin1(field(line, kCompanyNamePos671, kCompanyNameSize)).trimmed();
        header_.repNumber = QString::fromLatin1(field(line, kRepNumberPos671, kRepNumberSize));
    } else if (line.size() == kHeaderLength1510) {
        header_.layout = AfdLayout::Portaria1510;
        header_.employerType = line[kEmployerTypePos1510 - 1];
        header_.employer = QString::fromLatin1(field(line, kEmployerPos1510, kEmployerSize));
        header_.companyName =
            QString::fromLatin1(field(line, kCompanyNamePos1510, kCompanyNameSize)).trimmed();
        header_.repNumber = QString::fromLatin1(field(line, kRepNumberPos1510, kRepNumberSize));
        // 1510 trailers count only types 2 to 5.
        trailer_.types = 4;
    } else {
        throw AfdFormatError(
            QStringLiteral("o cabeçalho não tem o tamanho de nenhum leiaute de AFD (%1 caracteres)")
                .arg(line.size()));
    }
    // The clock's identity: a file without it could not be told from
    // another clock's.
    const QByteArray employer = header_.employer.toLatin1().trimmed();
    header_.repNumber = header_.repNumber.trimmed();
    // A blank employer field trims to empty, which isDigits rejects. A blank REP number trims to
    // empty as well.
    if (!isDigits(employer) || header_.repNumber.isEmpty())
        throw AfdFormatError(QStringLiteral(
            "o cabeçalho não traz o CNPJ/CPF do empregador em dígitos e o número do REP"));
    header_.employer = QString::fromLatin1(employer);
    // The header is the single type-1 record, so recordsOfType(1) is 1 once construction succeeds.
    counts_[1] = 1;
}

bool AfdReader::checkCrc(const QByteArray& record) {
    // The last four bytes are the CRC, and every byte before them is its input. body <= 0 rejects
    // records of four bytes or fewer.
    const qsizetype body = record.size() - kCrcSize;
    const QByteArray crc = record.mid(body).toUpper();
    if (body <= 0 || !isHex(crc))
        return false;
    bool ok = false;
    const uint stated = crc.toUInt(&ok, 16);
    if (!ok)
        return false;
    // Once the variant is known, only that variant is tried; a record only the other variant
    // accepts counts as a bad CRC.
    switch (variant_) {
    case CrcVariant::Modbus:
        return stated == crc16Modbus(record.constData(), body);
    case CrcVariant::Kermit:
        return stated == crc16Kermit(record.constData(), body);
    case CrcVariant::Unknown: {
        const bool modbus = stated == crc16Modbus(record.constData(), body);
        const bool kermit = stated == crc16Kermit(record.constData(), body);
        // The first record only one variant accepts tells the file's.
        if (modbus != kermit)
            variant_ = modbus ? CrcVariant::Modbus : CrcVariant::Kermit;
        return modbus || kermit;
    }
    }
    return false;
}

qint64 AfdReader::recordsOfType(int type) const {
    // Out-of-range types return 0 instead of indexing counts_.
    return type >= 0 && type < int(counts_.size()) ? counts_[type] : 0;
}

bool AfdReader::parseTrailer(const QByteArray& line) {
    const bool is671 = header_.layout == AfdLayout::Portaria671;
    const int length = is671 ? kTrailerLength671 : kTrailerLength1510;
    // A trailer is all digits, has the layout's exact length and ends in 9. In 671, six 9-digit
    // counts at positions 1, 10, ..., 46 plus the final '9' make 55 bytes. In 1510, nine 9s, four
    // counts and a '9' make 46.
    if (line.size() != length || !isDigits(line) || line.back() != '9')
        return false;
    if (!is671 && !line.startsWith("999999999"))
        return false;
    // Counts start at position 1 in 671, and at position 10, after the nine 9s, in 1510.
    const int first = is671 ? 1 : kNsrSize + 1;
    trailer_.present = true;
    for (int i = 0; i < trailer_.types; ++i) {
        trailer_.declared[i] = field(line, first + i * kCountSize, kCountSize).toLongLong();
        // read takes a snapshot of counts_ at the trailer, index 0 being type 2. Records after the
        // trailer do not enter the comparison.
        trailer_.read[i] = counts_[2 + i];
    }
    return true;
}

bool AfdReader::next(AfdRecord& r) {
    QByteArray line;
    bool overlong = false;
    for (;;) {
        if (readLine(line, overlong) == Line::End)
            return false;
        QByteArray text = trimmedRight(line);
        if (text.isEmpty())
            continue;
        // Each record starts from defaults, so fields of the previous record never carry over.
        r = AfdRecord{};
        r.line = lineNo_;
        r.text = text;
        if (afterTrailer_) {
            // The signature line closes the file; anything after it is no
            // part of the AFD.
            if (!signatureSeen_) {
                signatureSeen_ = true;
                continue;
            }
            r.status = AfdRecord::Status::Malformed;
            r.problem = QStringLiteral("linha depois da assinatura");
            return true;
        }
        // The trailer is tried before parseRecord because its first ten positions are digits too
        // and could pass as an NSR and a type. An overlong line is never taken as the trailer.
        if (!overlong && parseTrailer(text)) {
            afterTrailer_ = true;
            continue;
        }
        // readLine has truncated this line, so it is reported without being parsed or counted by
        // type.
        if (overlong) {
            r.status = AfdRecord::Status::Malformed;
            r.problem = QStringLiteral("linha com mais de %1 caracteres").arg(kMaxLineBytes);
            return true;
        }
        parseRecord(r);
        return true;
    }
}

void AfdReader::parseRecord(AfdRecord& r) {
    const QByteArray& t = r.text;
    // The NSR is read before the type, so a line of unknown type still reports its NSR.
    r.nsr = number(field(t, 1, kNsrSize));
    const char type = t.size() >= kTypePos ? t[kTypePos - 1] : '\0';
    const bool is671 = header_.layout == AfdLayout::Portaria671;
    // Types 6 and 7 exist only in 671; in 1510 they count as unknown.
    const bool known = is671 ? (type >= '2' && type <= '7') : (type >= '2' && type <= '5');
    if (r.nsr < 0 || !known) {
        r.nsr = r.nsr < 0 ? -1 : r.nsr;
        r.status = AfdRecord::Status::Malformed;
        r.problem = QStringLiteral("tipo de registro desconhecido");
        return;
    }
    r.type = type - '0';
    // Counting happens as soon as the type is known, so the counts include malformed and bad-CRC
    // records of that type.
    ++counts_[r.type];
    const int expected = is671 ? expectedLength671(r.type) : expectedLength1510(r.type, t.size());
    // Only a record that is too long is refused. A shorter one is padded below, and its CRC and
    // fields are judged on the padded text.
    if (t.size() > expected) {
        r.status = AfdRecord::Status::Malformed;
        r.problem = QStringLiteral("registro tipo %1 com %2 caracteres (o leiaute tem %3)")
                        .arg(r.type)
                        .arg(t.size())
                        .arg(expected);
        return;
    }
    // Blanks an editor took from the end of a text field come back.
    r.text = t.leftJustified(expected, ' ');
    if (is671)
        parse671(r);
    else
        parse1510(r);
}

void AfdReader::parse671(AfdRecord& r) {
    const QByteArray& t = r.text;
    auto malformed = [&](const QString& why) {
        r.status = AfdRecord::Status::Malformed;
        r.problem = why;
    };
    // In 671, types 2 to 5 carry a CRC, while 6 and 7 go straight to their fields. A bad CRC stops
    // parsing, so such a record has no day, time or person.
    if (r.type <= 5 && !checkCrc(t)) {
        if (!isHex(t.right(kCrcSize)))
            return malformed(QStringLiteral("campo de CRC sem quatro dígitos hexadecimais"));
        r.status = AfdRecord::Status::BadCrc;
        return;
    }
    switch (r.type) {
    case 3:
    case 7:
        // Types 3 and 7 share the date-time position and the person position.
        if (!parseIsoMinute(field(t, kDateTimePos, kDateTimeSize), r.day, r.time))
            return malformed(QStringLiteral("data e hora inválidas"));
        r.person = field(t, kPunchPersonPos671, kPersonSize);
        if (r.type == 7) {
            const QByteArray stated = field(t, kRepPHashPos, kHashSize).toLower();
            if (!isHex(stated) || stated.size() != kHashSize)
                return malformed(QStringLiteral("hash SHA-256 inválido"));
            QCryptographicHash h(QCryptographicHash::Sha256);
            // The hash covers the first 73 bytes followed by the previous type-7 record's stated
            // hash in lowercase hex. The first type-7 record hashes with an empty previous hash.
            h.addData(QByteArrayView(t.constData(), kRepPHashedSize));
            h.addData(previousHash_);
            const QByteArray computed = h.result().toHex();
            // The first type-7 record moves the chain from Absent to Verified. Any mismatch makes
            // it NotVerifiable for good, because nothing sets it back. Chaining from the stated
            // hash means one bad hash fails only its own link.
            if (chain_ == HashChain::Absent)
                chain_ = HashChain::Verified;
            if (computed != stated)
                chain_ = HashChain::NotVerifiable;
            // The chain goes on from what the clock wrote.
            previousHash_ = stated;
        }
        break;
    case 5:
        // The operation byte is kept as written, with no check against a set of codes.
        r.operation = t[kEmployeeOperationPos671 - 1];
        r.person = field(t, kEmployeePersonPos671, kPersonSize);
        r.name = QString::fromLatin1(field(t, kEmployeeNamePos671, kEmployeeNameSize)).trimmed();
        break;
    default:
        break;
    }
}

void AfdReader::parse1510(AfdRecord& r) {
    const QByteArray& t = r.text;
    // Only punches and employee changes yield fields. Types 2 and 4 stay Ok after the length
    // check.
    if (r.type == 3) {
        // Only a 38-byte punch is CRC-checked, since a 34-byte punch has no CRC field.
        if (t.size() == kPunchWithCrcLength1510 && !checkCrc(t)) {
            if (!isHex(t.right(kCrcSize))) {
                r.status = AfdRecord::Status::Malformed;
                r.problem = QStringLiteral("campo de CRC sem quatro dígitos hexadecimais");
            } else {
                r.status = AfdRecord::Status::BadCrc;
            }
            return;
        }
        if (!parse1510Minute(field(t, kPunchDatePos1510, 8), field(t, kPunchTimePos1510, 4), r.day,
                             r.time)) {
            r.status = AfdRecord::Status::Malformed;
            r.problem = QStringLiteral("data e hora inválidas");
            return;
        }
        r.person = field(t, kPunchPersonPos1510, kPersonSize);
    } else if (r.type == 5) {
        r.operation = t[kEmployeeOperationPos1510 - 1];
        r.person = field(t, kEmployeePersonPos1510, kPersonSize);
        r.name = QString::fromLatin1(field(t, kEmployeeNamePos1510, kEmployeeNameSize)).trimmed();
    }
}

} // namespace keldo::exchange

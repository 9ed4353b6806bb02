// The AFD (Arquivo Fonte de Dados) that certified Brazilian time clocks
// write: the layout "003" of Portaria MTP 671/2021 and the older layout of
// Portaria 1510/2009, read record by record from a stream.
//
//   QFile f(name); f.open(QIODevice::ReadOnly);
//   AfdReader r(f, name);            // reads the header; throws AfdFormatError
//   AfdRecord rec;
//   while (r.next(rec)) { ... }      // every record after the header
//   r.crcVariant(), r.recordsOfType(3), r.trailer(), r.chain()
//
// Text is ISO 8859-1; a line ends in CR LF or LF; spaces after a record are
// tolerated and a record whose last field is text may lose its trailing
// blanks. Records of types 1 to 5 carry a CRC-16 over every byte before it,
// CRC-16/MODBUS on REP-C clocks and CRC-16/KERMIT on REP-A and REP-P; the
// variant comes from the file name ("..REP_C.txt") or from the first record
// that only one variant accepts. REP-P punches (type 7) are chained by
// SHA-256. Memory stays flat however long the file is: one line at a time,
// at most kMaxLineBytes of it kept.
//
// No database, no widgets: the import (afd_import.h) and the fuzz target
// use it.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <array>
#include <stdexcept>

class QIODevice;

namespace keldo::exchange {

enum class AfdLayout { Portaria671, Portaria1510 };
enum class CrcVariant { Unknown, Modbus, Kermit };
enum class RepKind { Unknown, RepC, RepA, RepP };

// CRC-16/MODBUS (0x8005 reflected, initial 0xFFFF) and CRC-16/KERMIT
// (0x1021 reflected, initial 0) of `size` bytes.
quint16 crc16Modbus(const char* data, qsizetype size);
quint16 crc16Kermit(const char* data, qsizetype size);

// The REP kind a file name declares by its suffix before the extension
// ("REP_C", "REP_A", "REP_P", any letter case); Unknown when it declares none.
RepKind repKindOfFileName(const QString& fileName);

// Positions of the records (1-based, as the layouts count them) and their
// lengths.
namespace afd {
inline constexpr int kNsrSize = 9;         // positions 1-9
inline constexpr int kTypePos = 10;        // the record type
inline constexpr int kCrcSize = 4;         // four hex digits, last in the record
inline constexpr int kDateTimePos = 11;    // 671: AAAA-MM-DDThh:mm:00-0300
inline constexpr int kDateTimeSize = 24;   //
inline constexpr int kPersonSize = 12;     // the CPF (671) or PIS (1510) field
inline constexpr int kHashSize = 64;       // SHA-256 in hex
inline constexpr int kMaxLineBytes = 1024; // longer lines are no record

// Portaria 671, layout "003".
inline constexpr int kHeaderLength671 = 302;
inline constexpr int kVersionPos671 = 251; // "003"
inline constexpr const char* kVersion671 = "003";
inline constexpr int kEmployerTypePos671 = 11;
inline constexpr int kEmployerPos671 = 12;    // 14 digits
inline constexpr int kEmployerSize = 14;      //
inline constexpr int kCompanyNamePos671 = 40; // 150 characters
inline constexpr int kCompanyNameSize = 150;  //
inline constexpr int kRepNumberPos671 = 190;  // 17 digits
inline constexpr int kRepNumberSize = 17;     //
inline constexpr int kCompanyLength671 = 331;
inline constexpr int kPunchLength671 = 50;
inline constexpr int kPunchPersonPos671 = 35;
inline constexpr int kClockLength671 = 73;
inline constexpr int kEmployeeLength671 = 118;
inline constexpr int kEmployeeOperationPos671 = 35;
inline constexpr int kEmployeePersonPos671 = 36;
inline constexpr int kEmployeeNamePos671 = 48; // 52 characters
inline constexpr int kEmployeeNameSize = 52;   //
inline constexpr int kEventLength671 = 36;
inline constexpr int kRepPPunchLength671 = 137;
inline constexpr int kRepPHashedSize = 73; // positions 1-73 enter the hash
inline constexpr int kRepPHashPos = 74;
inline constexpr int kTrailerLength671 = 55; // counts of types 2..7, then "9"

// Portaria 1510.
inline constexpr int kHeaderLength1510 = 232;
inline constexpr int kEmployerTypePos1510 = 11;
inline constexpr int kEmployerPos1510 = 12;
inline constexpr int kCompanyNamePos1510 = 38;
inline constexpr int kRepNumberPos1510 = 188;
inline constexpr int kCompanyLength1510 = 299;
inline constexpr int kPunchLength1510 = 34;
inline constexpr int kPunchWithCrcLength1510 = 38; // some clocks append a CRC
inline constexpr int kPunchDatePos1510 = 11;       // DDMMAAAA
inline constexpr int kPunchTimePos1510 = 19;       // hhmm
inline constexpr int kPunchPersonPos1510 = 23;
inline constexpr int kClockLength1510 = 34;
inline constexpr int kEmployeeLength1510 = 87;
inline constexpr int kEmployeeOperationPos1510 = 23;
inline constexpr int kEmployeePersonPos1510 = 24;
inline constexpr int kEmployeeNamePos1510 = 36;
inline constexpr int kTrailerLength1510 = 46; // "999999999", counts of types 2..5, "9"

inline constexpr int kCountSize = 9;
} // namespace afd

// A file that is not an AFD at all: no header of either layout in its first
// line. text() says why, in Portuguese.
class AfdFormatError : public std::runtime_error {
public:
    explicit AfdFormatError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

struct AfdHeader {
    AfdLayout layout = AfdLayout::Portaria671;
    char employerType = '1'; // 1 CNPJ, 2 CPF
    QString employer;        // digits
    QString companyName;
    QString repNumber; // 17 digits
};

struct AfdRecord {
    enum class Status {
        Ok,
        BadCrc,    // a record of type 1..5 whose CRC matches no variant in use
        Malformed, // no record of its type can look like this; `problem` says why
    };
    qint64 line = 0; // 1-based
    int type = 0;    // 2..7; 0 when the line has no type that can be read
    qint64 nsr = -1; // -1 when unreadable
    Status status = Status::Ok;
    QString problem;
    QByteArray text; // the line without its line end and trailing blanks (capped)
    // Punches (types 3 and 7): the minute the clock wrote and the person
    // field as written.
    QDate day;
    QTime time;
    QByteArray person;
    // Employee changes (type 5).
    char operation = ' ';
    QString name;

    bool isPunch() const { return type == 3 || type == 7; }
};

// What the trailer declared against what was read, for types 2 to 7 (2 to
// 5 in the 1510 layout).
struct AfdTrailer {
    bool present = false;
    std::array<qint64, 6> declared{}; // index 0 = type 2
    std::array<qint64, 6> read{};
    int types = 6;
    bool matches() const;
};

enum class HashChain {
    Absent,        // no REP-P punch in the file
    Verified,      // every type-7 hash follows from its record and the one before
    NotVerifiable, // some did not
};

class AfdReader {
public:
    // Reads the header line. Throws AfdFormatError when the first line is no
    // AFD header (or a 671 header whose CRC matches neither variant).
    AfdReader(QIODevice& in, const QString& fileName);

    const AfdHeader& header() const { return header_; }
    // The next record after the header; false at the end of the file. The
    // trailer and the signature line after it are read here too, but not
    // returned; blank lines are skipped.
    bool next(AfdRecord& record);

    CrcVariant crcVariant() const { return variant_; }
    bool crcVariantFromName() const { return variantFromName_; }
    RepKind repKindFromName() const { return nameKind_; }
    // Records read of a type (1..9), whatever their status.
    qint64 recordsOfType(int type) const;
    const AfdTrailer& trailer() const { return trailer_; }
    HashChain chain() const { return chain_; }
    // Bytes consumed so far, for progress.
    qint64 bytesRead() const { return consumed_; }

private:
    enum class Line { Record, End };
    Line readLine(QByteArray& line, bool& overlong);
    void parseHeader(const QByteArray& line);
    bool checkCrc(const QByteArray& record);
    void parseRecord(AfdRecord& r);
    void parse671(AfdRecord& r);
    void parse1510(AfdRecord& r);
    bool parseTrailer(const QByteArray& line);

    QIODevice& in_;
    AfdHeader header_;
    CrcVariant variant_ = CrcVariant::Unknown;
    bool variantFromName_ = false;
    RepKind nameKind_ = RepKind::Unknown;
    std::array<qint64, 10> counts_{};
    AfdTrailer trailer_;
    HashChain chain_ = HashChain::Absent;
    QByteArray previousHash_;
    bool afterTrailer_ = false;
    bool signatureSeen_ = false;
    qint64 lineNo_ = 0;
    qint64 consumed_ = 0;
    QByteArray buffer_;
    qsizetype bufferPos_ = 0;
    bool eof_ = false;
};

} // namespace keldo::exchange

// AFD files written by the tests themselves, record by record, in ISO
// 8859-1 with the CRC of the variant asked for: no file of any maker.
//
//   AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
//   f.punch(QDateTime(QDate(2024, 3, 4), QTime(8, 0)), "052998224725");
//   f.employee('I', "052998224725", "JOÃO DA CONCEIÇÃO");
//   QByteArray bytes = f.bytes();     // header, records, trailer, signature
#pragma once

#include "exchange/afd_reader.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace keldo::testing {

class AfdFixture {
public:
    AfdFixture(exchange::AfdLayout layout, exchange::CrcVariant crc,
               QByteArray rep = "00004000270000012", QByteArray employer = "12345678000195")
        : layout_(layout), crc_(crc), rep_(rep), employer_(employer) {}

    // Records get NSRs from `first` on.
    void startAt(qint64 nsr) { nsr_ = nsr; }
    qint64 nextNsr() const { return nsr_; }

    // A punch: type 3 (671: CPF field of 12; 1510: PIS field of 12).
    void punch(const QDateTime& at, const QByteArray& person, bool withCrc1510 = false) {
        QByteArray r = nsr() + "3";
        if (is671())
            r += iso(at) + person.rightJustified(12, ' ').left(12);
        else
            r += at.toString("ddMMyyyyHHmm").toLatin1() + person.rightJustified(12, '0');
        add(3, is671() || withCrc1510 ? withCrc(r) : r);
    }
    // A REP-P punch (type 7) chained by SHA-256 to the one before.
    void repPPunch(const QDateTime& at, const QByteArray& cpf) {
        QByteArray r = nsr() + "7" + iso(at) + cpf.rightJustified(12, '0') + iso(at) + "01" + "0";
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(r);
        h.addData(lastHash_);
        lastHash_ = h.result().toHex();
        add(7, r + lastHash_);
    }
    // An employee change (type 5) with a name in ISO 8859-1.
    void employee(char op, const QByteArray& person, const QString& name) {
        QByteArray r = nsr() + "5";
        if (is671())
            r += iso(QDateTime(QDate(2024, 3, 1), QTime(7, 0))) + op +
                 person.rightJustified(12, '0') + name.toLatin1().leftJustified(52, ' ') + "    " +
                 "11122233344";
        else
            r += QByteArray("010320240700") + op + person.rightJustified(12, '0') +
                 name.toLatin1().leftJustified(52, ' ');
        add(5, is671() ? withCrc(r) : r);
    }
    // A line as given, counted as a record of `type` (0: none).
    void raw(const QByteArray& line, int type = 0) { add(type, line); }
    // Breaks the CRC of the last record written.
    void spoilLastCrc() {
        QByteArray& l = lines_.last();
        l.replace(l.size() - 4, 4, l.right(4) == "0000" ? "1111" : "0000");
    }
    // The trailer declares `extra` more records of `type` than written.
    void overstate(int type, int extra) { extra_[type] += extra; }

    QByteArray bytes(const QByteArray& eol = "\r\n") const {
        QByteArray out = header() + eol;
        for (const QByteArray& l : lines_)
            out += l + eol;
        out += trailer() + eol;
        if (is671())
            out += "ASSINATURA_DIGITAL_EM_ARQUIVO_P7S" + eol;
        return out;
    }

    QByteArray withCrc(const QByteArray& body) const {
        const quint16 c = crc_ == exchange::CrcVariant::Kermit
                              ? exchange::crc16Kermit(body.constData(), body.size())
                              : exchange::crc16Modbus(body.constData(), body.size());
        return body + QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
    }

private:
    bool is671() const { return layout_ == exchange::AfdLayout::Portaria671; }
    QByteArray nsr() { return QByteArray::number(nsr_++).rightJustified(9, '0'); }
    static QByteArray iso(const QDateTime& at) {
        return at.toString("yyyy-MM-ddTHH:mm:00").toLatin1() + "-0300";
    }
    void add(int type, const QByteArray& line) {
        lines_ << line;
        if (type > 0)
            ++counts_[type];
    }
    QByteArray header() const {
        const QByteArray name = QByteArray("METALURGICA ANDRADE LTDA").leftJustified(150, ' ');
        if (is671()) {
            QByteArray h = "000000000"
                           "1"
                           "1" +
                           employer_ + QByteArray(14, ' ') + name + rep_ +
                           "2024-03-01"
                           "2024-03-31"
                           "2024-04-01T08:00:00-0300"
                           "003"
                           "1" +
                           "11222333000181" + QByteArray("MODELO DE TESTE").leftJustified(30, ' ');
            return withCrc(h);
        }
        return "000000000"
               "1"
               "1" +
               employer_ + QByteArray(12, '0') + name + rep_ +
               "01032024"
               "31032024"
               "01042024"
               "0800";
    }
    QByteArray trailer() const {
        QByteArray t;
        const int last = is671() ? 7 : 5;
        if (!is671())
            t += "999999999";
        for (int type = 2; type <= last; ++type)
            t += QByteArray::number(counts_[type] + extra_[type]).rightJustified(9, '0');
        return t + "9";
    }

    exchange::AfdLayout layout_;
    exchange::CrcVariant crc_;
    QByteArray rep_, employer_;
    qint64 nsr_ = 1;
    QList<QByteArray> lines_;
    std::array<qint64, 10> counts_{};
    std::array<qint64, 10> extra_{};
    QByteArray lastHash_;
};

} // namespace keldo::testing

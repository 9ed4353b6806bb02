/*
 * Checks, formats and stores the Brazilian CPF, PIS and CNPJ numbers and the rest of each
 * employee's legal row. The mod11 helper computes every check digit from a weight list; the valid*
 * functions compare those digits with the ones given, and normalisedCpf/normalisedPis run typed
 * text through typedNumber before the same test. saveEmployeeLegal repeats the checks inside its
 * transaction and asks holderOf whether another current employee already holds the number, then
 * replaces the row by deleting and inserting. Only rows whose matricula is still in funciona count
 * for duplicates and identity lookups.
 */
#include "legal_data.h"

#include "db/database.h"
#include "db/schema.h"

#include <QSqlQuery>

namespace keldo::registry {
namespace {

bool allDigits(QStringView s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool allSame(QStringView s) {
    for (QChar c : s)
        if (c != s.front())
            return false;
    return true;
}

// Expects `s[i]` to be an ASCII digit; callers test allDigits first.
int digitAt(QStringView s, qsizetype i) {
    return s[i].unicode() - u'0';
}

// Modulus-11 check digit over `s` with the given weights: 11 - sum mod 11,
// where 10 and 11 give 0.
int mod11(QStringView s, const int* weights) {
    // Worked with CPF 529982247 and weights 10 to 2: the sum is 295, 295 % 11 is 9, and 11 - 9
    // gives 2 as the first check digit.
    int sum = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        sum += digitAt(s, i) * weights[i];
    const int r = 11 - sum % 11;
    return r >= 10 ? 0 : r;
}

const QString& table() {
    static const QString t = QString::fromLatin1(db::kEmployeeLegalTable);
    return t;
}

// Only what people type around the digits of a number; a letter makes the
// text no number at all.
QString typedNumber(const QString& typed, int digits, const char* invalidText) {
    // Rejects on the first character that is neither a digit nor common separator punctuation or a
    // blank, so "12a" fails even though it holds digits.
    for (QChar c : typed)
        if (!c.isDigit() && c != u'.' && c != u'-' && c != u'/' && !c.isSpace())
            throw LegalDataError(QString::fromUtf8(invalidText));
    const QString d = digitsOf(typed);
    // A text made only of separators or blanks counts as a blank entry and clears the value rather
    // than failing.
    if (d.isEmpty())
        return {};
    // With "123.456.789-0" the ten digits fail here, before any check-digit test.
    if (d.size() != digits)
        throw LegalDataError(QString::fromUtf8(invalidText));
    return d;
}

// The other current employee that already has `value` in `field`.
std::optional<QString> holderOf(db::Database& db, const char* field, const QString& value,
                                const QString& except) {
    // Empty numbers are stored as NULL, so blank values never clash with one another.
    if (value.isEmpty())
        return std::nullopt;
    // The join with funciona drops rows left by deleted employees, so their numbers can be reused;
    // ordering by matricula makes the reported holder the lowest one.
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.matricula FROM %1 l JOIN funciona f ON "
                                         "f.matricula = l.matricula WHERE l.%2 = ? AND "
                                         "l.matricula <> ? ORDER BY l.matricula")
                              .arg(table(), QLatin1String(field)),
                          {value, except});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace

QString digitsOf(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

int pisCheckDigit(QStringView tenDigits) {
    static constexpr int kWeights[] = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    if (tenDigits.size() != 10 || !allDigits(tenDigits))
        return -1;
    return mod11(tenDigits, kWeights);
}

int cpfCheckDigits(QStringView nineDigits) {
    static constexpr int kFirst[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kSecond[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    if (nineDigits.size() != 9 || !allDigits(nineDigits))
        return -1;
    const int d1 = mod11(nineDigits, kFirst);
    // The second digit is computed over the nine digits plus the first check digit: for 529982247
    // that is 5299822472, whose weighted sum 347 leaves 6, giving 5, so the result is 25.
    const QString ten = nineDigits.toString() + QChar(u'0' + d1);
    return d1 * 10 + mod11(ten, kSecond);
}

bool validCpf(QStringView digits) {
    if (digits.size() != kCpfDigits || !allDigits(digits) || allSame(digits))
        return false;
    // Both sides are two-digit numbers, so one comparison tests both check digits.
    return cpfCheckDigits(digits.first(9)) == digitAt(digits, 9) * 10 + digitAt(digits, 10);
}

bool validPis(QStringView digits) {
    if (digits.size() != kPisDigits || !allDigits(digits) || allSame(digits))
        return false;
    return pisCheckDigit(digits.first(10)) == digitAt(digits, 10);
}

bool validCnpj(QStringView digits) {
    static constexpr int kFirst[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kSecond[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    if (digits.size() != kCnpjDigits || !allDigits(digits) || allSame(digits))
        return false;
    // The second check covers the first check digit as well, which is why it runs over thirteen
    // digits with thirteen weights.
    return mod11(digits.first(12), kFirst) == digitAt(digits, 12) &&
           mod11(digits.first(13), kSecond) == digitAt(digits, 13);
}

QString formatCpf(const QString& d) {
    return d.size() == kCpfDigits ? QStringLiteral("%1.%2.%3-%4")
                                        .arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2))
                                  : d;
}

QString formatPis(const QString& d) {
    // Groups 3, 5, 2 and 1 digits, so "12012345678" becomes "120.12345.67-8".
    return d.size() == kPisDigits ? QStringLiteral("%1.%2.%3-%4")
                                        .arg(d.mid(0, 3), d.mid(3, 5), d.mid(8, 2), d.mid(10, 1))
                                  : d;
}

QString formatCnpj(const QString& d) {
    return d.size() == kCnpjDigits
               ? QStringLiteral("%1.%2.%3/%4-%5")
                     .arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2))
               : d;
}

QString employerCnpj(const QString& cgc) {
    return digitsOf(cgc);
}

QString normalisedCpf(const QString& typed) {
    const QString d = typedNumber(typed, kCpfDigits, kInvalidCpfText);
    if (!d.isEmpty() && !validCpf(d))
        throw LegalDataError(QString::fromUtf8(kInvalidCpfText));
    return d;
}

QString normalisedPis(const QString& typed) {
    const QString d = typedNumber(typed, kPisDigits, kInvalidPisText);
    if (!d.isEmpty() && !validPis(d))
        throw LegalDataError(QString::fromUtf8(kInvalidPisText));
    return d;
}

EmployeeLegal readEmployeeLegal(db::Database& db, const QString& matricula) {
    EmployeeLegal e;
    e.matricula = matricula;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT cpf, pis, admissao, cargo FROM %1 WHERE matricula = ?").arg(table()),
        {matricula});
    if (q.next()) {
        e.cpf = q.value(0).toString();
        e.pis = q.value(1).toString();
        e.admissao = db.dialect().fromEngine(q.value(2), db::FieldType::Date).toDate();
        e.cargo = q.value(3).toString();
    }
    return e;
}

void saveEmployeeLegal(db::Database& db, const EmployeeLegal& legal) {
    // Only opens and ends a transaction when none is active; inside a caller's transaction, a
    // refusal is rethrown and rollback is left to that caller.
    const bool own = !db.inTransaction();
    if (own)
        db.begin();
    try {
        if (!db.scalar(QStringLiteral("SELECT count(*) FROM funciona WHERE matricula = ?"),
                       {legal.matricula})
                 .toInt())
            throw LegalDataError(
                QString::fromUtf8("Colaborador não cadastrado: %1").arg(legal.matricula));
        // Checked again here because callers may fill EmployeeLegal directly instead of going
        // through normalisedCpf/normalisedPis.
        if (!legal.cpf.isEmpty() && !validCpf(legal.cpf))
            throw LegalDataError(QString::fromUtf8(kInvalidCpfText));
        if (!legal.pis.isEmpty() && !validPis(legal.pis))
            throw LegalDataError(QString::fromUtf8(kInvalidPisText));
        if (legal.cargo.size() > kRoleWidth)
            throw LegalDataError(
                QString::fromUtf8("O cargo tem mais de %1 caracteres!").arg(kRoleWidth));
        if (const auto other = holderOf(db, "cpf", legal.cpf, legal.matricula))
            throw LegalDataError(
                QString::fromUtf8("CPF já cadastrado para o colaborador %1!").arg(*other));
        if (const auto other = holderOf(db, "pis", legal.pis, legal.matricula))
            throw LegalDataError(
                QString::fromUtf8("PIS já cadastrado para o colaborador %1!").arg(*other));
        auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        // Delete followed by insert acts as an upsert, so both a new row and a replaced row take
        // the same path.
        db.exec(QStringLiteral("DELETE FROM %1 WHERE matricula = ?").arg(table()),
                {legal.matricula});
        db.exec(QStringLiteral("INSERT INTO %1 (matricula, cpf, pis, admissao, cargo) "
                               "VALUES (?, ?, ?, ?, ?)")
                    .arg(table()),
                {legal.matricula, orNull(legal.cpf), orNull(legal.pis),
                 legal.admissao.isValid() ? QVariant(legal.admissao) : QVariant(),
                 orNull(legal.cargo)});
        if (own)
            db.commit();
    } catch (...) {
        if (own)
            db.rollback();
        throw;
    }
}

LegalIdentities readLegalIdentities(db::Database& db) {
    LegalIdentities ids;
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.matricula, l.cpf, l.pis FROM %1 l JOIN "
                                         "funciona f ON f.matricula = l.matricula")
                              .arg(table()));
    while (q.next()) {
        const QString m = q.value(0).toString();
        const QString cpf = q.value(1).toString();
        const QString pis = q.value(2).toString();
        if (cpf.size() == kCpfDigits) {
            ids.byCpf.insert(cpf, m);
            // Keyed by the first ten digits, so a CPF whose last digit was misread still finds its
            // employee; when two CPFs share a head, the later row replaces the earlier entry.
            ids.byCpfHead.insert(cpf.left(10), m);
        }
        if (pis.size() == kPisDigits)
            ids.byPis.insert(pis, m);
    }
    return ids;
}

int addDemoLegalData(db::Database& db) {
    static const char* const kRoles[] = {
        "Operador de produção", "Auxiliar administrativo", "Soldador", "Motorista", "Vendedor",
        "Analista de RH"};
    QStringList matriculas;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT f.matricula FROM funciona f WHERE NOT EXISTS "
                                             "(SELECT 1 FROM %1 l WHERE l.matricula = "
                                             "f.matricula) ORDER BY f.matricula")
                                  .arg(table()));
        while (q.next())
            matriculas << q.value(0).toString();
    }
    // Numbers continue after the rows there are, so they stay unique.
    const int first = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table())).toInt();
    db.begin();
    try {
        int n = 0;
        for (const QString& m : matriculas) {
            const int k = first + n;
            // Series no one's documents come from: 999.000.xxx for the CPF,
            // 199.00xxx.xx for the PIS, the check digits computed.
            const QString cpf9 = QStringLiteral("999000%1").arg(k + 1, 3, 10, QLatin1Char('0'));
            const int cd = cpfCheckDigits(cpf9);
            // Padded to two places, so a check value of 5 is written as "05".
            const QString cpf = cpf9 + QStringLiteral("%1").arg(cd, 2, 10, QLatin1Char('0'));
            const QString pis10 = QStringLiteral("19900%1").arg(k + 1, 5, 10, QLatin1Char('0'));
            const QString pis = pis10 + QString::number(pisCheckDigit(pis10));
            // Each employee's admission date is 97 days after the previous one, and job titles
            // cycle through the six roles by k % 6.
            const QDate admissao = QDate(2015, 1, 5).addDays(97 * k);
            db.exec(QStringLiteral("INSERT INTO %1 (matricula, cpf, pis, admissao, cargo) "
                                   "VALUES (?, ?, ?, ?, ?)")
                        .arg(table()),
                    {m, cpf, pis, admissao, QString::fromUtf8(kRoles[k % 6])});
            ++n;
        }
        db.commit();
        return n;
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace keldo::registry

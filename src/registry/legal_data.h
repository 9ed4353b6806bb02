// The employees' legal data: CPF, PIS/PASEP/NIT, admission date and job
// title, kept in the program's own table keldo_funcionario_legal (one row per
// matricula), and the company's CNPJ as the `Cgc` text gives it. The AFD of a
// certified time clock names people by CPF or PIS, and the working-day
// files and the time statement print them.
//
//   EmployeeLegal e = readEmployeeLegal(db, "1001");   // empty fields when none
//   e.cpf = "529.982.247-25";
//   saveEmployeeLegal(db, e);                            // throws LegalDataError
//
//   LegalIdentities ids = readLegalIdentities(db);      // CPF / PIS -> matricula
//
// The dialog of TfmFuncs ("Dados legais..."), `keldoctl employee-legal`, the
// AFD import and the demo data go through these. Plain Qt Core.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

namespace keldo::db {
class Database;
}

namespace keldo::registry {

inline constexpr const char* kInvalidCpfText = "CPF inválido!";
inline constexpr const char* kInvalidPisText = "PIS inválido!";
inline constexpr int kCpfDigits = 11;
inline constexpr int kPisDigits = 11;
inline constexpr int kCnpjDigits = 14;
inline constexpr int kRoleWidth = 60;

// A value the operator typed that cannot be stored; text() is the message.
class LegalDataError : public std::runtime_error {
public:
    explicit LegalDataError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The digits of a text, in order ("123.456.789-09" gives "12345678909").
QString digitsOf(QStringView text);

// The check digit of a PIS/PASEP/NIT whose first ten digits are `tenDigits`
// (weights 3 2 9 8 7 6 5 4 3 2, modulus 11, 10 and 11 give 0); -1 when the
// text is not ten digits.
int pisCheckDigit(QStringView tenDigits);
// The two check digits of a CPF whose first nine digits are `nineDigits`,
// as a number 0..99; -1 when the text is not nine digits.
int cpfCheckDigits(QStringView nineDigits);

// Whether the text is exactly 11 digits (punctuation not allowed: callers
// take digitsOf first) with both check digits right. Eleven equal digits
// pass the arithmetic but are no one's CPF, and are refused.
bool validCpf(QStringView digits);
// Whether the text is 11 digits, not all zero, with its check digit right.
bool validPis(QStringView digits);
// Whether the text is 14 digits with both check digits right, not all equal.
bool validCnpj(QStringView digits);

// The employer's CNPJ as the company's `Cgc` holds it: its digits, however
// it was typed ("12.345.678/0001-95" gives "12345678000195"). Whether they
// form a valid CNPJ is validCnpj's question.
QString employerCnpj(const QString& cgc);

// How the numbers are written on documents: "529.982.247-25",
// "120.12345.67-8", "12.345.678/0001-95" from their digits; a text of
// another length is given back as it is.
QString formatCpf(const QString& digits);
QString formatPis(const QString& digits);
QString formatCnpj(const QString& digits);

// What the operator typed for a CPF or a PIS: its digits when they are 11
// and valid, empty for a blank text (the value is cleared); otherwise
// LegalDataError with kInvalidCpfText / kInvalidPisText. Only digits, dots,
// hyphens, slashes and blanks are taken.
QString normalisedCpf(const QString& typed);
QString normalisedPis(const QString& typed);

struct EmployeeLegal {
    QString matricula;
    QString cpf;    // 11 digits or empty
    QString pis;    // 11 digits or empty
    QDate admissao; // invalid: not given
    QString cargo;
    bool operator==(const EmployeeLegal&) const = default;
};

// The employee's row; a row with every field empty when there is none.
// Throws db::DbError.
EmployeeLegal readEmployeeLegal(db::Database& db, const QString& matricula);

// Checks and stores the row (insert or replace), in one transaction of its
// own unless the caller has one open. Refusals (LegalDataError, nothing
// written): the matricula is not an employee ("Colaborador não cadastrado:
// M"); a CPF or PIS that is not valid (kInvalidCpfText, kInvalidPisText);
// a CPF or PIS another employee already has ("CPF já cadastrado para o
// colaborador M!", "PIS já cadastrado para o colaborador M!"); a job title
// longer than kRoleWidth. Rows left behind by deleted employees do not take
// a number away. Throws db::DbError.
void saveEmployeeLegal(db::Database& db, const EmployeeLegal& legal);

// Every employee's CPF and PIS, each to its matricula, for matching the
// people an AFD names. Rows of employees no longer in funciona are left out.
struct LegalIdentities {
    QHash<QString, QString> byCpf;
    QHash<QString, QString> byPis;
    // The first ten digits of each CPF (they decide the eleventh).
    QHash<QString, QString> byCpfHead;
};
LegalIdentities readLegalIdentities(db::Database& db);

// Demo data: a CPF and a PIS for every employee without a row, built from
// the series 999.000.xxx-yy and 199.00xxx.xx-y with valid check digits (no
// real person's numbers), an admission date and a job title. Returns the
// rows written. Throws db::DbError.
int addDemoLegalData(db::Database& db);

} // namespace keldo::registry

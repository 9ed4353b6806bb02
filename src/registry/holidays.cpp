#include "holidays.h"

#include "db/data_module.h"

#include <QDate>

namespace keldo::registry {

const QList<FixedHoliday>& fixedHolidays() {
    static const QList<FixedHoliday> list = {
        {1, 1, "Dia Mundial da Paz"},   {21, 4, "Tiradentes"},
        {1, 5, "Dia do Trabalho"},      {7, 9, "Independência"},
        {12, 10, "C. N. S. Aparecida"}, {2, 11, "Finados"},
        {15, 11, "Proc. República"},    {25, 12, "Natal"}};
    return list;
}

QString holidayQuestion(const QString& yearText) {
    return QString::fromUtf8("Deseja gerar os feriados do ano de \"%1\"?").arg(yearText);
}

namespace {

// Two-digit years fall within the 100 years that end 49 years from now, as
// the short date format of the desktop reads them ("30" is 2030, "99" 1999).
constexpr int kTwoDigitYearWindow = 50;

int fullYear(int year) {
    const int base = QDate::currentDate().year() - kTwoDigitYearWindow;
    year += base / 100 * 100;
    return year < base ? year + 100 : year;
}

// The date text as the operator would type it, converted the way the short
// date format reads it.
QDate holidayDate(const FixedHoliday& h, const QString& yearText) {
    const QString text = QStringLiteral("%1/%2/%3")
                             .arg(h.day, 2, 10, QLatin1Char('0'))
                             .arg(h.month, 2, 10, QLatin1Char('0'))
                             .arg(yearText);
    const QString digits = yearText.trimmed();
    bool ok = !digits.isEmpty() && digits.size() <= 4;
    for (QChar c : digits)
        ok = ok && c.isDigit();
    QDate date;
    if (ok) {
        const int year = digits.toInt();
        date = QDate(digits.size() <= 2 ? fullYear(year) : year, h.month, h.day);
    }
    if (!date.isValid())
        throw db::DbError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

} // namespace

int generateHolidays(db::TDDados& dm, const QString& yearText) {
    db::Table& feriados = *dm.tbFeriados;
    int added = 0;
    for (const FixedHoliday& h : fixedHolidays()) {
        const QDate day = holidayDate(h, yearText);
        if (feriados.findKey({day}))
            continue; // the operator's own description stays
        feriados.append();
        try {
            feriados.setFields({{QStringLiteral("dia"), day},
                                {QStringLiteral("descricao"), QString::fromUtf8(h.description)}});
            feriados.post();
        } catch (...) {
            feriados.cancel();
            throw;
        }
        ++added;
    }
    return added;
}

} // namespace keldo::registry

// The holiday registry's one algorithm: the fixed-date national holidays of
// a year, added to feriados without touching the dates that hold one.
#pragma once

#include <QList>
#include <QString>

namespace keldo::db {
class TDDados;
}

namespace keldo::registry {

struct FixedHoliday {
    int day;
    int month;
    const char* description; // UTF-8
};

// The eight holidays, in the order they are generated.
const QList<FixedHoliday>& fixedHolidays();

// "Deseja gerar os feriados do ano de "2025"?"
QString holidayQuestion(const QString& yearText);

// Adds, through tbFeriados (open), each fixed holiday of the year whose date
// holds no holiday yet, storing each as it goes. `yearText` is the year
// field's text: four digits, or one or two (read within the 100 years that
// end 49 years from now).
// A text that does not form a date throws DbError "'01/01/xx' is not a valid
// date" before anything is written. Returns the rows added.
int generateHolidays(db::TDDados& dm, const QString& yearText);

} // namespace keldo::registry

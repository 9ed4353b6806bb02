// A small but realistic installation for trying the program: three
// companies, forty employees with codes, a time band with its association,
// this year's national holidays, two months of punches (two to six a working
// day, with some days missing; one employee on a 12x36 scale), a few anomalies, and the operator
// with an empty login and password. The same seed gives the same data.
#pragma once

#include <QDate>

namespace keldo::db {

class Database;

struct DemoSummary {
    int companies = 0;
    int employees = 0;
    int holidays = 0;
    int punches = 0;
    int anomalies = 0;
};

// The first day of the demo punches, two months before `today`.
inline QDate demoFirstDay(const QDate& today) {
    return today.addMonths(-2).addDays(1);
}
// The one demo employee who works a 12x36 scale from demoFirstDay() on
// (07:00-19:00 every other day); the others punch Monday to Friday.
inline constexpr const char* kDemoScaleMatricula = "1040";

// Adds the demo rows to a database holding the delivered schema (empty
// tables, or an empty installation: its empty-login permisso rows are
// replaced by the demo operator). `today` ends the two months of punches.
DemoSummary addDemoData(Database& db, QDate today = QDate::currentDate(), unsigned seed = 2006);

// Whether the database holds nothing but what a first start writes by itself:
// permisso rows with an empty login, and the layout row. Such a database may
// take the demo data. Throws DbError.
bool isEmptyInstallation(Database& db);

// Brazil's national holidays of a year, with their names (at most 20
// characters, the width of feriados.descricao), in date order.
QList<QPair<QDate, QString>> nationalHolidays(int year);

} // namespace keldo::db

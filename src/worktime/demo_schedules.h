// The demo installation's schedules: what keldoctl init-db --demo adds after
// the demo rows, so that "Apuração de horas" shows figures from the start.
#pragma once

#include <QDate>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

struct DemoSchedules {
    int schedules = 0;
    int assignments = 0;
};

// Three schedules from db::demoFirstDay(today) on: "ADM" (Monday to Friday,
// 08:00-12:00 13:00-17:00, overtime 120:50,*:70) for most employees,
// "ADM-BH" (the same with a 6-month hour bank) for the third company, and
// "12X36" (07:00-19:00, rest) for db::kDemoScaleMatricula. Needs the demo
// employees; throws db::DbError.
DemoSchedules addDemoSchedules(db::Database& db, const QDate& today = QDate::currentDate());

} // namespace keldo::worktime

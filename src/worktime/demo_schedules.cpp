/*
 * Sets up the demo's working-time schedules and gives every employee one of them. First it builds
 * three schedules and saves each one: office hours, the same hours with an hour bank, and a 12x36
 * cycle. Then it reads every employee from funciona in matricula order and assigns each a schedule
 * starting at db::demoFirstDay(today). The returned DemoSchedules counts the schedules saved and
 * the assignments made.
 */
#include "demo_schedules.h"

#include "db/database.h"
#include "db/demo_data.h"
#include "schedule.h"

#include <QSqlQuery>

namespace keldo::worktime {

DemoSchedules addDemoSchedules(db::Database& db, const QDate& today) {
    DemoSchedules result;
    const DayPairs office = parsePairs(QStringLiteral("08:00-12:00 13:00-17:00"));
    Schedule adm;
    adm.codigo = QStringLiteral("ADM");
    adm.descricao = QStringLiteral("Administrativo, segunda a sexta");
    // Only the first five entries of week get the office pairs, and the remaining entries keep
    // their default value.
    for (int i = 0; i < 5; ++i)
        adm.week[size_t(i)] = office;
    adm.workdayBands = parseBands(QStringLiteral("120:50,*:70"));
    // bank starts as a copy of adm, so it inherits the week pairs and the overtime bands and
    // differs only in code, description and hourBankMonths.
    Schedule bank = adm;
    bank.codigo = QStringLiteral("ADM-BH");
    bank.descricao = QStringLiteral("Administrativo com banco de horas");
    bank.hourBankMonths = 6;
    Schedule scale;
    scale.codigo = QStringLiteral("12X36");
    scale.descricao = QStringLiteral("Escala 12x36");
    scale.kind = ScheduleKind::Cycle;
    scale.cycle = parseCycle(QStringLiteral("07:00-19:00|-"));
    for (const Schedule& s : {adm, bank, scale}) {
        saveSchedule(db, s);
        ++result.schedules;
    }

    const QDate first = db::demoFirstDay(today);
    // All employees are read into a list before any assignment, so no write runs while the select
    // is still being stepped through.
    QList<std::pair<QString, int>> employees;
    QSqlQuery q = db.exec(QStringLiteral("select matricula, empresa from funciona order by "
                                         "matricula"));
    while (q.next())
        employees.append({q.value(0).toString(), q.value(1).toInt()});
    if (q.lastError().isValid())
        db.raise(q.lastError());
    for (const auto& [matricula, empresa] : employees) {
        // The scale matricula is tested first, so it gets 12X36 even when it belongs to company 3.
        // Any other employee of company 3 gets ADM-BH, and everyone else gets ADM.
        const QString code = matricula == QLatin1String(db::kDemoScaleMatricula) ? scale.codigo
                             : empresa == 3                                      ? bank.codigo
                                                                                 : adm.codigo;
        assignSchedule(db, {matricula, code, first, 1});
        ++result.assignments;
    }
    return result;
}

} // namespace keldo::worktime

/*
 * Implements the schedule, payroll-event and hours verbs over the program's database. Each verb
 * checks its arguments first (takeNamedOptions, takeDate, number) and answers 2 through
 * tellFailure before any database work. withDatabase then opens a VerbSession and maps
 * ScheduleError and ClosedPeriodError to 2 and DbError to 1. Schedules are built and validated in
 * memory before saving, so a parse error never reaches the database. hours gathers every
 * employee's figures first, derives the overtime columns from all of them, and prints CSV or a
 * fixed-width table built by row, figuresOf and tableHeader.
 */
#include "db/data_module.h"
#include "db/database.h"
#include "keldoctl.h"
#include "punches/closed_periods.h"
#include "punches/weekdays.h"
#include "worktime/day_calculation.h"
#include "worktime/payroll_events.h"
#include "worktime/schedule.h"

namespace keldo::cli {
namespace {

using worktime::DayFigures;
using worktime::Schedule;
using worktime::ScheduleError;

// The weekday options, Monday first as Schedule::week.
constexpr const char* kWeekdayOptions[7] = {"--mon", "--tue", "--wed", "--thu",
                                            "--fri", "--sat", "--sun"};
// Short weekday labels in the same Monday-first order as kWeekdayOptions; schedule list pairs them
// by index with Schedule::week.
constexpr const char* kWeekdayShort[7] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};

// Parses dd/MM/yyyy into day and returns an empty string on success. On failure day is left
// invalid, and the message depends on the input: empty text means the option was missing, while
// other text is named as a bad date.
QString takeDate(const char* verb, const char* option, const QString& text, QDate& day) {
    day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (day.isValid())
        return {};
    if (text.isEmpty())
        return QStringLiteral("%1: falta %2 DD/MM/AAAA").arg(verb, option);
    return QStringLiteral("%1: '%2' não é uma data válida (DD/MM/AAAA)").arg(verb, text);
}

// A whole number option; throws ScheduleError naming it otherwise.
int number(const char* option, const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // Thrown rather than returned, so a call inside the schedule try block or a withDatabase
    // lambda is reported with exit code 2.
    if (!ok)
        throw ScheduleError(
            QStringLiteral("schedule: %1 espera um número inteiro: '%2'").arg(option, text));
    return n;
}

// Runs `work` on the program's database; input faults are usage errors (2),
// the engine's are failures (1).
int withDatabase(QTextStream& err, const std::function<void(db::Database&)>& work) {
    // The session is built inside the try, so a DbError raised while opening it also ends in 1;
    // exception types not caught here propagate to the caller.
    try {
        VerbSession session;
        work(session.dm.database());
        return 0;
    } catch (const ScheduleError& e) {
        return tellFailure(err, e.text(), 2);
    } catch (const punches::ClosedPeriodError& e) {
        return tellFailure(err, e.text(), 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

int scheduleSet(const QStringList& args, QTextStream& out, QTextStream& err) {
    // The schedule code is positional and must come first, so a leading option such as "--name" is
    // rejected here.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return tellFailure(err, QStringLiteral("schedule set: falta o CÓDIGO do horário"), 2);
    Schedule s;
    s.codigo = args.first();
    QStringList rest;
    // Value-less flags are pulled out first, so only option-value pairs reach takeNamedOptions
    // through rest.
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--no-reduced-night"))
            s.reducedNight = false;
        else if (a == QLatin1String("--night-extension"))
            s.nightExtension = true;
        else if (a == QLatin1String("--preassigned-break"))
            s.preassignedBreak = true;
        else
            rest << a;
    }
    QString name, cycle, markTolerance, dayTolerance, workday, restDay, holiday, hourBank;
    bool named[7] = {};
    QString week[7];
    QList<std::pair<const char*, QString*>> options{{"--name", &name},
                                                    {"--cycle", &cycle},
                                                    {"--mark-tolerance", &markTolerance},
                                                    {"--day-tolerance", &dayTolerance},
                                                    {"--bands-workday", &workday},
                                                    {"--bands-rest", &restDay},
                                                    {"--bands-holiday", &holiday},
                                                    {"--hour-bank", &hourBank}};
    for (int i = 0; i < 7; ++i)
        options.append({kWeekdayOptions[i], &week[i]});
    if (const QString problem = takeNamedOptions("schedule set", rest, options); !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // Presence is read from rest by option name, not from whether the parsed value is empty.
    for (int i = 0; i < 7; ++i)
        named[i] = rest.contains(QLatin1String(kWeekdayOptions[i]));
    const bool anyWeekday = std::find(std::begin(named), std::end(named), true) != std::end(named);
    const bool isCycle = rest.contains(QStringLiteral("--cycle"));
    if (!rest.contains(QStringLiteral("--name")))
        return tellFailure(err, QStringLiteral("schedule set: falta --name TEXTO"), 2);
    // Exactly one form is allowed: weekday options together with --cycle, or neither of them,
    // returns 2.
    if (anyWeekday == isCycle)
        return tellFailure(err,
                           QStringLiteral("schedule set: informe os dias da semana (--mon ... "
                                          "--sun) ou --cycle, um dos dois"),
                           2);
    s.descricao = name;
    try {
        if (isCycle) {
            s.kind = worktime::ScheduleKind::Cycle;
            // A cycle schedule takes its days from parseCycle and leaves week untouched.
            s.cycle = worktime::parseCycle(cycle);
        } else {
            // Weekdays that were not named keep their default entries in s.week.
            for (int i = 0; i < 7; ++i)
                if (named[i])
                    s.week[size_t(i)] = worktime::parsePairs(week[i]);
        }
        // Each optional figure keeps the Schedule default when its option is absent.
        if (!markTolerance.isEmpty())
            s.markTolerance = number("--mark-tolerance", markTolerance);
        if (!dayTolerance.isEmpty())
            s.dayTolerance = number("--day-tolerance", dayTolerance);
        if (!workday.isEmpty())
            s.workdayBands = worktime::parseBands(workday);
        if (!restDay.isEmpty())
            s.restBands = worktime::parseBands(restDay);
        if (!holiday.isEmpty())
            s.holidayBands = worktime::parseBands(holiday);
        if (!hourBank.isEmpty())
            s.hourBankMonths = number("--hour-bank", hourBank);
        // Parsing and validation all run inside this try, so a ScheduleError returns 2 before the
        // database is opened.
        worktime::validateSchedule(s);
    } catch (const ScheduleError& e) {
        return tellFailure(err, e.text(), 2);
    }
    return withDatabase(err, [&](db::Database& db) {
        worktime::saveSchedule(db, s);
        out << "Horário " << s.codigo << " gravado.\n";
    });
}

int scheduleAssign(const QStringList& args, QTextStream& out, QTextStream& err) {
    // MATRICULA and CÓDIGO are both positional and neither may start with "--"; options are read
    // only from the third argument on.
    if (args.size() < 2 || args[0].startsWith(QLatin1String("--")) ||
        args[1].startsWith(QLatin1String("--")))
        return tellFailure(err,
                           QStringLiteral("schedule assign: informe MATRICULA CÓDIGO --from "
                                          "DD/MM/AAAA [--position N]"),
                           2);
    QString fromText, position;
    if (const QString problem = takeNamedOptions(
            "schedule assign", args.mid(2), {{"--from", &fromText}, {"--position", &position}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // position defaults to 1 when --position is absent; validFrom is filled in by takeDate below.
    worktime::Assignment a{args[0], args[1], {}, 1};
    if (const QString problem = takeDate("schedule assign", "--from", fromText, a.validFrom);
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    return withDatabase(err, [&](db::Database& db) {
        // --position is parsed inside the session, so a non-number still yields 2, but only after
        // the database has been opened.
        if (!position.isEmpty())
            a.position = number("--position", position);
        worktime::assignSchedule(db, a);
        out << "Colaborador " << a.matricula << ": horário " << a.codigo << " a partir de "
            << a.validFrom.toString(QStringLiteral("dd/MM/yyyy")) << " (posição " << a.position
            << ").\n";
    });
}

QString yesNo(bool b) {
    return b ? QStringLiteral("sim") : QStringLiteral("não");
}

int scheduleList(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty())
        return tellFailure(
            err, QStringLiteral("schedule list: argumento inesperado: %1").arg(args[0]), 2);
    return withDatabase(err, [&](db::Database& db) {
        // Assignments are grouped by schedule code first, so each schedule can list its employees.
        // An assignment whose code has no schedule is never printed.
        QHash<QString, QStringList> users;
        for (const worktime::Assignment& a : worktime::loadAssignments(db))
            users[a.codigo] << QStringLiteral("%1 desde %2 (posição %3)")
                                   .arg(a.matricula, a.validFrom.toString("dd/MM/yyyy"))
                                   .arg(a.position);
        for (const Schedule& s : worktime::loadSchedules(db)) {
            out << s.codigo << " - " << s.descricao << "\n";
            // Cycle schedules print their length and pattern; weekly ones print all seven days,
            // including empty ones, as formatted by formatPairs.
            if (s.kind == worktime::ScheduleKind::Cycle) {
                out << "  Escala de " << s.cycle.size()
                    << " dias: " << worktime::formatCycle(s.cycle) << "\n";
            } else {
                QStringList days;
                for (int i = 0; i < 7; ++i)
                    days << QString::fromUtf8(kWeekdayShort[i]) + QLatin1Char(' ') +
                                worktime::formatPairs(s.week[size_t(i)]);
                out << "  Semanal: " << days.join(QStringLiteral(" | ")) << "\n";
            }
            out << "  Tolerância: " << s.markTolerance << " min por marcação, " << s.dayTolerance
                << " por dia; hora noturna reduzida: " << yesNo(s.reducedNight)
                << "; prorrogação noturna: " << yesNo(s.nightExtension)
                << "; intervalo pré-assinalado: " << yesNo(s.preassignedBreak) << "\n";
            out << "  Faixas de hora extra: útil " << worktime::formatBands(s.workdayBands)
                << "; descanso " << worktime::formatBands(s.restBands) << "; feriado "
                << worktime::formatBands(s.holidayBands) << "; banco de horas: "
                << (s.hourBankMonths > 0 ? QStringLiteral("%1 meses").arg(s.hourBankMonths)
                                         : QStringLiteral("não"))
                << "\n";
            const QStringList who = users.value(s.codigo);
            out << "  Colaboradores: "
                << (who.isEmpty() ? QStringLiteral("nenhum") : who.join(QStringLiteral(", ")))
                << "\n";
        }
    });
}

// The readable table: fixed columns of HH:MM.
QString row(const QStringList& lead, const QList<int>& figures, const QString& tail) {
    // The date column is padded to 11 characters (a dd/MM/yyyy date is 10), the day label to 9,
    // and each figure right-aligned in 9 via formatMinutes. A missing lead entry prints as blanks,
    // and the tail is added after two spaces only when it is non-empty.
    QString line = lead.value(0).leftJustified(11) + lead.value(1).leftJustified(9);
    for (int f : figures)
        line += worktime::formatMinutes(f).rightJustified(9);
    if (!tail.isEmpty())
        line += QStringLiteral("  ") + tail;
    return line;
}

// The order must match tableHeader: previsto, trabalhado, noturno, one column per rate, then
// atraso, falta, abono, banco, saldo. For rates {50, 100} that is 10 figures; a rate absent from
// extras gives 0.
QList<int> figuresOf(int previsto, int trabalhado, int noturno, const QMap<int, int>& extras,
                     const QList<int>& rates, int atraso, int falta, int abono, int banco,
                     int saldo) {
    QList<int> f{previsto, trabalhado, noturno};
    for (int r : rates)
        f << extras.value(r);
    f << atraso << falta << abono << banco << saldo;
    return f;
}

// The flags and the justification codes of a day, for the last column.
QString dayNotes(const DayFigures& d) {
    QStringList notes;
    // Flags are described only when some flag bit is set.
    if (d.flags)
        notes << worktime::flagsText(d.flags);
    if (!d.justificativa.isEmpty())
        notes << QStringLiteral("Justificativa: ") + d.justificativa;
    return notes.join(QStringLiteral("; "));
}

// Widths mirror row (11 and 9, then 9 per figure), so headers line up over the figures; the
// overtime columns are named Extra50, Extra100 and so on, from rates.
QString tableHeader(const QList<int>& rates) {
    QString line =
        QStringLiteral("Data").leftJustified(11) + QStringLiteral("Dia").leftJustified(9);
    QStringList names{QStringLiteral("Previsto"), QStringLiteral("Trabalh."),
                      QStringLiteral("Noturno")};
    for (int r : rates)
        names << QStringLiteral("Extra%1").arg(r);
    names << QStringLiteral("Atraso") << QStringLiteral("Falta") << QStringLiteral("Abono")
          << QStringLiteral("Banco") << QStringLiteral("Saldo");
    for (const QString& n : names)
        line += n.rightJustified(9);
    return line + QStringLiteral("  Ocorrências");
}

} // namespace

int scheduleVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    // With no arguments, sub is empty and falls through to the usage message with code 2.
    const QString sub = args.value(0);
    if (sub == QLatin1String("set"))
        return scheduleSet(args.mid(1), out, err);
    if (sub == QLatin1String("assign"))
        return scheduleAssign(args.mid(1), out, err);
    if (sub == QLatin1String("list"))
        return scheduleList(args.mid(1), out, err);
    return tellFailure(err, QStringLiteral("schedule: use set, assign ou list"), 2);
}

int payrollEventVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const char* usage = "payroll-event: use FIGURA CÓDIGO, FIGURA --skip, FIGURA --remove ou "
                        "--list";
    // Listing runs with no arguments or a lone --list. It prints every payroll figure with its
    // event and description, then each justification code with its event or "sem evento".
    if (args.isEmpty() || (args.size() == 1 && args[0] == QLatin1String("--list"))) {
        return withDatabase(err, [&](db::Database& db) {
            const worktime::PayrollEvents events = worktime::loadPayrollEvents(db);
            for (const QString& figure : worktime::payrollFigureNames(db))
                out << figure.leftJustified(14) << " "
                    << worktime::payrollEventText(events, figure).leftJustified(13) << " "
                    << worktime::figureDescription(figure) << "\n";
            for (const worktime::JustificationCode& c : worktime::loadJustificationCodes(db))
                out << c.codigo.leftJustified(14) << " "
                    << (c.evento.isEmpty() ? QStringLiteral("sem evento") : c.evento)
                           .leftJustified(13)
                    << " Justificativa: " << c.descricao << "\n";
        });
    }
    // Any other call needs exactly FIGURA plus one action, and the figure may not look like an
    // option.
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")))
        return tellFailure(err, QString::fromUtf8(usage), 2);
    const QString& figure = args[0];
    const QString& what = args[1];
    return withDatabase(err, [&](db::Database& db) {
        // Checked in order: --remove deletes the figure's entry, --skip stores it with no event,
        // any other "--" word is a usage error, and the rest is parsed as an event number.
        if (what == QLatin1String("--remove")) {
            worktime::removePayrollEvent(db, figure);
            out << "Figura " << figure << ": sem evento da folha.\n";
            return;
        }
        if (what == QLatin1String("--skip")) {
            worktime::setPayrollEvent(db, figure, std::nullopt);
            out << "Figura " << figure << ": não exportada para a folha.\n";
            return;
        }
        // Thrown inside the session rather than returned, so withDatabase still reports it with
        // code 2.
        if (what.startsWith(QLatin1String("--")))
            throw ScheduleError(QString::fromUtf8(usage));
        const int event = worktime::parsePayrollEvent(what);
        worktime::setPayrollEvent(db, figure, event);
        out << "Figura " << figure << ": evento " << event << ".\n";
    });
}

int hoursVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool csv = false, totalsOnly = false;
    QStringList rest;
    // --csv and --totals are value-less switches, removed before the named options are parsed.
    for (const QString& a : args)
        if (a == QLatin1String("--csv"))
            csv = true;
        else if (a == QLatin1String("--totals"))
            totalsOnly = true;
        else
            rest << a;
    QString matricula, fromText, toText;
    if (const QString problem = takeNamedOptions(
            "hours", rest, {{"--employee", &matricula}, {"--from", &fromText}, {"--to", &toText}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    worktime::HoursJob job;
    job.matricula = matricula;
    // Both dates are parsed before checking, and the first failing message is reported.
    for (const QString& problem : {takeDate("hours", "--from", fromText, job.from),
                                   takeDate("hours", "--to", toText, job.to)})
        if (!problem.isEmpty())
            return tellFailure(err, problem, 2);
    // Every employee first: the columns of overtime are the rates in use.
    QList<worktime::EmployeeHours> all;
    // calculateHours hands over each employee through the callback. Any failure returns here
    // before a single line is printed, so output is never partial.
    const int status = withDatabase(err, [&](db::Database& db) {
        worktime::calculateHours(db, job, [&](const worktime::EmployeeHours& e) { all << e; });
    });
    if (status != 0)
        return status;
    // Starting from 50 and 100, each employee's days update the rate list, so every employee's
    // table and CSV share the same overtime columns.
    QList<int> rates{50, 100};
    for (const worktime::EmployeeHours& e : all)
        rates = worktime::ratesInUse(e.days, rates);

    if (csv) {
        // The CSV header matches the line kind chosen below: totals per employee or one line per
        // day.
        out << (totalsOnly ? worktime::csvTotalsHeader(rates) : worktime::csvHeader(rates)) << "\n";
        for (const worktime::EmployeeHours& e : all) {
            if (totalsOnly) {
                out << worktime::csvTotalsLine(e.matricula, e.totals, rates) << "\n";
                continue;
            }
            for (const DayFigures& d : e.days)
                out << worktime::csvLine(e.matricula, d, rates) << "\n";
        }
        return 0;
    }
    for (const worktime::EmployeeHours& e : all) {
        const worktime::DayTotals& t = e.totals;
        const QList<int> totals = figuresOf(t.previsto, t.trabalhado, t.noturno, t.extras, rates,
                                            t.atraso, t.falta, t.abono, t.banco, t.saldo);
        // Lost DSR appears only in the tail of the totals row.
        const QString rest = QStringLiteral("DSR perdidos: %1").arg(t.dsrPerdidos);
        if (totalsOnly) {
            // In totals-only mode each employee gets one row, with the matricula in the date
            // column, a blank day column, and the name plus lost DSR in the tail.
            out << row({e.matricula, QString()}, totals, e.nome + QStringLiteral("; ") + rest)
                << "\n";
            continue;
        }
        out << "Colaborador " << e.matricula << " - " << e.nome << "\n"
            << tableHeader(rates) << "\n";
        for (const DayFigures& d : e.days)
            out << row({d.data.toString(QStringLiteral("dd/MM/yyyy")),
                        punches::dayLabel(d.data, d.kind == worktime::DayKind::Holiday)},
                       figuresOf(d.previsto, d.trabalhado, d.noturno, d.extras, rates, d.atraso,
                                 d.falta, d.abono, d.banco, d.saldo),
                       dayNotes(d))
                << "\n";
        // A blank line follows each employee's Total row to separate their tables.
        out << row({QStringLiteral("Total"), QString()}, totals, rest) << "\n\n";
    }
    return 0;
}

} // namespace keldo::cli

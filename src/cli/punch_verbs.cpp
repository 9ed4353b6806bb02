/*
 * Two verbs over an employee's punch records: punches shows a period day by day and, with --set,
 * rewrites one day before showing it again; audit lists the audit trail for a period. Options are
 * checked and dates parsed before any database is opened, so usage errors end with status 2
 * without touching data. withDatabase then opens a VerbSession, runs the work on its data module
 * and turns the errors it throws into exit statuses.
 */
#include "db/data_module.h"
#include "keldoctl.h"
#include "punches/audit_trail.h"
#include "punches/closed_periods.h"
#include "punches/punch_maintenance.h"

#include <algorithm>
#include <functional>

namespace keldo::cli {
namespace {

// A DD/MM/YYYY option; the complaint when it is not a date.
QString takeDate(const char* verb, const char* option, const QString& text, QDate& day) {
    day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (day.isValid())
        return {};
    // An absent option arrives as an empty string, which never parses, so it is told apart here to
    // say the option is missing rather than malformed.
    if (text.isEmpty())
        return QStringLiteral("%1: falta %2 DD/MM/AAAA").arg(verb, option);
    return QStringLiteral("%1: '%2' não é uma data válida (DD/MM/AAAA)").arg(verb, text);
}

// A ClosedPeriodError is the operator's input problem and ends with status 2; any other database
// error ends with 1, and success with 0. The session lives only while the work runs.
int withDatabase(QTextStream& err, const std::function<void(db::TDDados&)>& work) {
    try {
        VerbSession session;
        work(session.dm);
        return 0;
    } catch (const punches::ClosedPeriodError& e) {
        return tellFailure(err, e.text(), 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

// One line per day: the date, the weekday label, the shown times, and " +" when the day's crowded
// flag is set.
void printPeriod(const punches::PunchPeriod& p, QTextStream& out) {
    for (const punches::PunchDay& d : p.days) {
        out << d.day.toString(QStringLiteral("dd/MM/yyyy")) << ' ' << punches::weekdayLabel(d.day);
        for (const QString& t : d.shown)
            out << ' ' << t;
        if (d.crowded)
            out << " +";
        out << "\n";
    }
}

} // namespace

int punchesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    // --fill-missing hands the whole command, less the switch, to fillMissingVerb; no other option
    // is read here.
    if (args.contains(QStringLiteral("--fill-missing"))) {
        QStringList rest = args;
        rest.removeAll(QStringLiteral("--fill-missing"));
        return fillMissingVerb(rest, out, err);
    }
    QString matricula, fromText, toText, setDay, setTimes, login, reason;
    const bool setting = args.contains(QStringLiteral("--set"));
    QStringList rest = args;
    // --set takes two words, so it is cut out before takeNamedOptions, which pairs each name with
    // one value. Example: with --set at 0 in a list of two words, 0 + 2 >= 2 and the times are
    // missing.
    if (setting) {
        // "--set DAY TIMES": two words.
        const qsizetype at = rest.indexOf(QStringLiteral("--set"));
        if (at + 2 >= rest.size())
            return tellFailure(err,
                               QStringLiteral("punches: --set pede DD/MM/AAAA e \"HH:MM ...\""), 2);
        setDay = rest[at + 1];
        setTimes = rest[at + 2];
        rest.remove(at, 3);
    }
    if (const QString problem = takeNamedOptions("punches", rest,
                                                 {{"--employee", &matricula},
                                                  {"--from", &fromText},
                                                  {"--to", &toText},
                                                  {"--operator", &login},
                                                  {"--reason", &reason}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (matricula.isEmpty())
        return tellFailure(err, QStringLiteral("punches: falta --employee MATRICULA"), 2);
    QDate from, to, day;
    for (const QString& problem :
         {takeDate("punches", "--from", fromText, from), takeDate("punches", "--to", toText, to)})
        if (!problem.isEmpty())
            return tellFailure(err, problem, 2);
    // Checked on the parsed dates, so 10/03/2024 to 01/03/2024 is refused before anything is read.
    if (to < from)
        return tellFailure(err, QString::fromUtf8(punches::kStartAfterEndText), 2);
    QStringList cells;
    if (setting) {
        if (const QString problem = takeDate("punches", "--set", setDay, day); !problem.isEmpty())
            return tellFailure(err, problem, 2);
        // The edited day must lie in the period that is read and shown, since the save job carries
        // that period as previewed.
        if (day < from || day > to)
            return tellFailure(
                err, QStringLiteral("punches: o dia de --set fica fora de --from/--to"), 2);
        // A recorded punch never changes without its reason.
        reason = reason.trimmed();
        if (reason.isEmpty())
            return tellFailure(
                err, QStringLiteral("punches: --set pede --reason TEXTO (motivo da alteração)"), 2);
        if (reason.size() > punches::kReasonMaxLength)
            return tellFailure(err,
                               QStringLiteral("punches: o motivo tem no máximo %1 caracteres")
                                   .arg(punches::kReasonMaxLength),
                               2);
        cells = setTimes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cells.size() > punches::kPunchCells)
            return tellFailure(err, QStringLiteral("punches: no máximo seis horários por dia"), 2);
        // A bad time is only reported on err; the verb carries on and hands all cells to
        // savePunches.
        for (const QString& c : cells)
            if (!punches::cellTime(c))
                err << "punches: horário inválido, não gravado: " << c << "\n";
    }
    return withDatabase(err, [&](db::TDDados& dm) {
        punches::PunchPeriod p = punches::readPunchPeriod(dm.database(), matricula, from, to);
        if (setting) {
            // previewed holds the period as read before the edit; edited holds the single day with
            // its new cells.
            punches::PunchSaveJob job;
            job.previewed = p;
            job.operatorLogin = login;
            job.reason = reason;
            job.edited = {{day, cells}};
            const punches::PunchSaveResult r = punches::savePunches(dm.database(), job);
            err << (r.changedDays ? "Dia gravado" : "Nada mudou") << "\n";
            // Read again, so the printed period is what the database holds after the save.
            p = punches::readPunchPeriod(dm.database(), matricula, from, to);
        }
        printPeriod(p, out);
    });
}

int auditVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula, fromText, toText;
    if (const QString problem = takeNamedOptions(
            "audit", args, {{"--employee", &matricula}, {"--from", &fromText}, {"--to", &toText}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    QDate from, to;
    for (const QString& problem :
         {takeDate("audit", "--from", fromText, from), takeDate("audit", "--to", toText, to)})
        if (!problem.isEmpty())
            return tellFailure(err, problem, 2);
    return withDatabase(err, [&](db::TDDados& dm) {
        // An empty --employee is passed on as it is; only the two dates are required.
        for (const punches::AuditEntry& e : punches::readAudit(dm.database(), from, to, matricula))
            out << punches::auditLine(e) << "\n";
    });
}

} // namespace keldo::cli

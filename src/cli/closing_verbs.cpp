// Verbs of month closing: justification codes and justifications, odd
// punches completed from the schedule, closing and reopening periods.
#include "db/data_module.h"
#include "db/database.h"
#include "keldoctl.h"
#include "punches/closed_periods.h"
#include "worktime/justification.h"
#include "worktime/odd_punches.h"
#include "worktime/period_closing.h"

namespace keldo::cli {
namespace {

using worktime::ScheduleError;

// Fills day from "dd/MM/yyyy" and returns empty text on success. day is overwritten even on
// failure and is then an invalid QDate. Empty text gets the "missing option" message; other bad
// text gets the "invalid date" message.
QString takeDate(const QString& verb, const char* option, const QString& text, QDate& day) {
    day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (day.isValid())
        return {};
    if (text.isEmpty())
        return QStringLiteral("%1: falta %2 DD/MM/AAAA").arg(verb, QLatin1String(option));
    return QStringLiteral("%1: '%2' não é uma data válida (DD/MM/AAAA)").arg(verb, text);
}

// Input faults (and closed days) are usage errors (2), the engine's are
// failures (1).
int withDatabase(QTextStream& err, const std::function<void(db::Database&)>& work) {
    // A fresh VerbSession is opened for each call and lives only while work runs. Exception types
    // other than the three caught here pass through to the caller.
    try {
        VerbSession session;
        work(session.dm.database());
        return 0;
    } catch (const ScheduleError& e) {
        // Schedule errors raised inside work count as input faults, e.g. a justification that does
        // not fit the schedule ends with exit status 2.
        return tellFailure(err, e.text(), 2);
    } catch (const punches::ClosedPeriodError& e) {
        return tellFailure(err, e.text(), 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

// Takes a switch out of `args`; true when it was there.
bool takeSwitch(QStringList& args, const char* name) {
    // removeAll drops every copy, so a repeated switch counts once and none is left behind for
    // takeNamedOptions.
    return args.removeAll(QLatin1String(name)) > 0;
}

// Trimmed and case-insensitive English or Portuguese words, with "não" accepted with or without
// the accent; any other text gives nullopt.
std::optional<bool> yesNo(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("sim"))
        return true;
    if (t == QLatin1String("no") || t == QString::fromUtf8("não") || t == QLatin1String("nao"))
        return false;
    return std::nullopt;
}

// "--company CODE": empty text is none; false for a text that is no code.
bool takeCompany(const QString& text, std::optional<int>& company) {
    // An empty text leaves company untouched, so it stays nullopt when the option is not given.
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int code = text.toInt(&ok);
    // Zero, negative numbers and text that is not a number are refused, e.g. "0" or "12a".
    if (!ok || code <= 0)
        return false;
    company = code;
    return true;
}

// "HH:MM-HH:MM" into two clock minutes.
bool takeSpan(const QString& text, std::optional<int>& a, std::optional<int>& b) {
    // Needs exactly one dash, so "08:00-12:00" splits into two parts. Both a and b are assigned
    // even when only one of them parses.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    a = worktime::parseClock(parts[0].trimmed());
    b = worktime::parseClock(parts[1].trimmed());
    return a && b;
}

QString yesNoText(bool b) {
    return b ? QStringLiteral("sim") : QString::fromUtf8("não");
}

// The code must be the first argument and the options follow it. The record starts from
// withDefaults, and an optional yes/no field is changed only when it is given. Nothing is written
// until every check has passed.
int codeSet(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString verb = QStringLiteral("justification-code set");
    // A leading option means the code was left out, e.g. "set --name X" is refused.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return tellFailure(err, verb + QStringLiteral(": falta o CÓDIGO da justificativa"), 2);
    QString name, effect, losesDsr, hourBank, event;
    if (const QString problem = takeNamedOptions("justification-code set", args.mid(1),
                                                 {{"--name", &name},
                                                  {"--effect", &effect},
                                                  {"--loses-dsr", &losesDsr},
                                                  {"--hour-bank", &hourBank},
                                                  {"--event", &event}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (name.isEmpty())
        return tellFailure(err, verb + QStringLiteral(": falta --name TEXTO"), 2);
    const std::optional<worktime::JustificationEffect> e = worktime::parseEffect(effect);
    if (!e)
        return tellFailure(err, verb + QStringLiteral(": --effect deve ser abono ou falta"), 2);
    worktime::JustificationCode c = worktime::JustificationCode::withDefaults(args[0], name, *e);
    c.evento = event;
    // Both yes/no options go through one loop; an empty text keeps the default that withDefaults
    // set.
    for (const auto& [option, text, target] :
         {std::tuple{"--loses-dsr", losesDsr, &c.perdeDsr},
          std::tuple{"--hour-bank", hourBank, &c.bancoHoras}}) {
        if (text.isEmpty())
            continue;
        const std::optional<bool> b = yesNo(text);
        if (!b)
            return tellFailure(err, QStringLiteral("%1: %2 deve ser yes ou no").arg(verb, option),
                               2);
        *target = *b;
    }
    return withDatabase(err, [&](db::Database& db) {
        worktime::saveJustificationCode(db, c);
        out << "Justificativa " << c.codigo.trimmed() << " gravada.\n";
    });
}

// Takes no arguments at all; the first extra argument is named in the error.
int codeList(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty())
        return tellFailure(
            err, QStringLiteral("justification-code list: argumento inesperado: %1").arg(args[0]),
            2);
    return withDatabase(err, [&](db::Database& db) {
        // An empty event is printed as "-" so every line keeps the same fields.
        for (const worktime::JustificationCode& c : worktime::loadJustificationCodes(db))
            out << c.codigo << " - " << c.descricao
                << "; efeito: " << worktime::effectText(c.efeito)
                << "; perde DSR: " << yesNoText(c.perdeDsr)
                << "; banco de horas: " << yesNoText(c.bancoHoras)
                << "; evento: " << (c.evento.isEmpty() ? QStringLiteral("-") : c.evento) << "\n";
    });
}

int codeRemove(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Exactly one argument, the code, and it must not look like an option.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return tellFailure(err, QStringLiteral("justification-code remove: informe o CÓDIGO"), 2);
    return withDatabase(err, [&](db::Database& db) {
        worktime::removeJustificationCode(db, args[0]);
        out << "Justificativa " << args[0] << " excluída.\n";
    });
}

// Both dates are required, because takeDate refuses empty text. --employee is passed on as given,
// even when empty.
int justifyList(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula, fromText, toText;
    if (const QString problem = takeNamedOptions(
            "justify --list", args,
            {{"--employee", &matricula}, {"--from", &fromText}, {"--to", &toText}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    QDate from, to;
    // Both takeDate calls run when the list is built, but only the first fault, --from before
    // --to, is reported.
    for (const QString& problem : {takeDate(QStringLiteral("justify"), "--from", fromText, from),
                                   takeDate(QStringLiteral("justify"), "--to", toText, to)})
        if (!problem.isEmpty())
            return tellFailure(err, problem, 2);
    return withDatabase(err, [&](db::Database& db) {
        for (const worktime::Justification& j :
             worktime::loadJustifications(db, matricula, from, to))
            out << j.matricula << ' ' << j.codigo << ' ' << worktime::justificationPeriodText(j)
                << " - " << j.motivo << " (" << j.operador << ", "
                << j.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm")) << ")\n";
    });
}

// Needs --employee, --operator and --from. --span is optional, and only its start minute a is
// handed to removeJustification.
int justifyRemove(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula, fromText, span, reason, login;
    if (const QString problem = takeNamedOptions("justify --remove", args,
                                                 {{"--employee", &matricula},
                                                  {"--from", &fromText},
                                                  {"--span", &span},
                                                  {"--reason", &reason},
                                                  {"--operator", &login}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (matricula.isEmpty())
        return tellFailure(err, QStringLiteral("justify: falta --employee MATRICULA"), 2);
    // Checks that the option was given at all, separately from the value read into login.
    if (!args.contains(QStringLiteral("--operator")))
        return tellFailure(err, QStringLiteral("justify: falta --operator LOGIN"), 2);
    QDate from;
    if (const QString problem = takeDate(QStringLiteral("justify"), "--from", fromText, from);
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    std::optional<int> a, b;
    if (!span.isEmpty() && !takeSpan(span, a, b))
        return tellFailure(err, QStringLiteral("justify: --span espera HH:MM-HH:MM"), 2);
    return withDatabase(err, [&](db::Database& db) {
        worktime::removeJustification(db, matricula, from, a, login, reason);
        out << "Justificativa do colaborador " << matricula << " em "
            << from.toString(QStringLiteral("dd/MM/yyyy")) << " excluída.\n";
    });
}

} // namespace

// Dispatches on the first word and passes the rest on; empty args or an unknown word give the
// usage message with status 2.
int justificationCodeVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString sub = args.value(0);
    if (sub == QLatin1String("set"))
        return codeSet(args.mid(1), out, err);
    if (sub == QLatin1String("list"))
        return codeList(args.mid(1), out, err);
    if (sub == QLatin1String("remove"))
        return codeRemove(args.mid(1), out, err);
    return tellFailure(err, QStringLiteral("justification-code: use set, list ou remove"), 2);
}

// --list and --remove are taken out of the arguments before the named options are parsed. If both
// are given, --list wins.
int justifyVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest = args;
    if (takeSwitch(rest, "--list"))
        return justifyList(rest, out, err);
    if (takeSwitch(rest, "--remove"))
        return justifyRemove(rest, out, err);
    QString matricula, code, fromText, toText, span, reason, login;
    if (const QString problem = takeNamedOptions("justify", rest,
                                                 {{"--employee", &matricula},
                                                  {"--code", &code},
                                                  {"--from", &fromText},
                                                  {"--to", &toText},
                                                  {"--span", &span},
                                                  {"--reason", &reason},
                                                  {"--operator", &login}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (matricula.isEmpty())
        return tellFailure(err, QStringLiteral("justify: falta --employee MATRICULA"), 2);
    if (code.isEmpty())
        return tellFailure(err, QStringLiteral("justify: falta --code CÓDIGO"), 2);
    if (!rest.contains(QStringLiteral("--operator")))
        return tellFailure(err, QStringLiteral("justify: falta --operator LOGIN"), 2);
    worktime::Justification j;
    j.matricula = matricula;
    j.codigo = code;
    j.motivo = reason;
    j.operador = login;
    if (const QString problem = takeDate(QStringLiteral("justify"), "--from", fromText, j.from);
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // Without --to the justification covers the --from day only.
    j.to = j.from;
    if (!toText.isEmpty())
        if (const QString problem = takeDate(QStringLiteral("justify"), "--to", toText, j.to);
            !problem.isEmpty())
            return tellFailure(err, problem, 2);
    // A given --span fills spanFrom and spanTo as clock minutes; without it both stay unset.
    if (!span.isEmpty() && !takeSpan(span, j.spanFrom, j.spanTo))
        return tellFailure(err, QStringLiteral("justify: --span espera HH:MM-HH:MM"), 2);
    return withDatabase(err, [&](db::Database& db) {
        // The message prints the record returned by recordJustification, not the one built from
        // the arguments.
        const worktime::Justification stored = worktime::recordJustification(db, j);
        out << "Justificativa " << stored.codigo << " gravada para o colaborador "
            << stored.matricula << ": " << worktime::justificationPeriodText(stored) << ".\n";
    });
}

// With --dry-run, --reason and --operator are not required and nothing is written. Both dates and
// --employee are always required.
int fillMissingVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest = args;
    worktime::FillMissingJob job;
    job.dryRun = takeSwitch(rest, "--dry-run");
    QString fromText, toText;
    if (const QString problem = takeNamedOptions("punches --fill-missing", rest,
                                                 {{"--employee", &job.matricula},
                                                  {"--from", &fromText},
                                                  {"--to", &toText},
                                                  {"--reason", &job.reason},
                                                  {"--operator", &job.operatorLogin}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (job.matricula.isEmpty())
        return tellFailure(err, QStringLiteral("punches: falta --employee MATRICULA"), 2);
    // Both takeDate calls run when the list is built; only the first fault is reported.
    for (const QString& problem :
         {takeDate(QStringLiteral("punches"), "--from", fromText, job.from),
          takeDate(QStringLiteral("punches"), "--to", toText, job.to)})
        if (!problem.isEmpty())
            return tellFailure(err, problem, 2);
    if (!job.dryRun) {
        if (job.reason.trimmed().isEmpty())
            return tellFailure(
                err, QStringLiteral("punches: --fill-missing pede --reason TEXTO (motivo)"), 2);
        if (!rest.contains(QStringLiteral("--operator")))
            return tellFailure(err, QStringLiteral("punches: falta --operator LOGIN"), 2);
    }
    return withDatabase(err, [&](db::Database& db) {
        const worktime::FillMissingResult r = worktime::fillMissingPunches(db, job);
        // Filled days and days left as they are print in the same format. Only the summary line
        // differs between a dry run and a real run.
        for (const worktime::OddDay& d : r.filled)
            out << job.matricula << ' ' << worktime::oddDayText(d) << "\n";
        for (const worktime::OddDay& d : r.left)
            out << job.matricula << ' ' << worktime::oddDayText(d) << "\n";
        if (job.dryRun)
            out << r.filled.size() << " dia(s) a completar, " << r.left.size()
                << " dia(s) com batidas ímpares deixados como estão; nada gravado.\n";
        else
            out << r.inserted << " batida(s) incluída(s) em " << r.filled.size() << " dia(s); "
                << r.left.size() << " dia(s) com batidas ímpares deixados como estão.\n";
    });
}

// --force is taken out as a switch before the named options are parsed. --company is optional and
// stays nullopt when empty.
int closePeriodVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest = args;
    worktime::PeriodClosingJob job;
    job.force = takeSwitch(rest, "--force");
    QString toText, company;
    if (const QString problem = takeNamedOptions(
            "close-period", rest,
            {{"--to", &toText}, {"--company", &company}, {"--operator", &job.operatorLogin}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (const QString problem = takeDate(QStringLiteral("close-period"), "--to", toText, job.until);
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (!takeCompany(company, job.company))
        return tellFailure(
            err, QStringLiteral("close-period: código de empresa inválido: %1").arg(company), 2);
    if (!rest.contains(QStringLiteral("--operator")))
        return tellFailure(err, QStringLiteral("close-period: falta --operator LOGIN"), 2);
    worktime::PeriodClosingResult r;
    // r is filled by reference inside withDatabase and read only after a zero status.
    const int status =
        withDatabase(err, [&](db::Database& db) { r = worktime::closeWorkPeriod(db, job); });
    if (status != 0)
        return status;
    // Odd days are printed even when the period was closed, e.g. with --force.
    for (const worktime::OddDay& d : r.oddDays)
        out << d.matricula << ' ' << worktime::oddDayText(d) << "\n";
    const QString until = job.until.toString(QStringLiteral("dd/MM/yyyy"));
    // When the period is not closed, the odd days have already been listed and the verb exits with
    // 2.
    if (!r.closed)
        return tellFailure(err,
                           QString::fromUtf8("Período não fechado: %1 dia(s) com batidas ímpares "
                                             "(use --force para fechar assim mesmo).")
                               .arg(r.oddDays.size()),
                           2);
    out << "Período fechado até " << until << " para " << punches::closingScopeText(job.company)
        << ".\n";
    return 0;
}

// Needs --from and --operator. --reason is passed to reopenWorkPeriod as given, even when empty,
// and an invalid --company is refused with status 2.
int reopenPeriodVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    worktime::PeriodReopeningJob job;
    QString fromText, company;
    if (const QString problem = takeNamedOptions("reopen-period", args,
                                                 {{"--from", &fromText},
                                                  {"--company", &company},
                                                  {"--reason", &job.reason},
                                                  {"--operator", &job.operatorLogin}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (const QString problem =
            takeDate(QStringLiteral("reopen-period"), "--from", fromText, job.from);
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (!takeCompany(company, job.company))
        return tellFailure(
            err, QStringLiteral("reopen-period: código de empresa inválido: %1").arg(company), 2);
    if (!args.contains(QStringLiteral("--operator")))
        return tellFailure(err, QStringLiteral("reopen-period: falta --operator LOGIN"), 2);
    return withDatabase(err, [&](db::Database& db) {
        worktime::reopenWorkPeriod(db, job);
        out << "Período reaberto a partir de " << job.from.toString(QStringLiteral("dd/MM/yyyy"))
            << " para " << punches::closingScopeText(job.company) << ".\n";
    });
}

} // namespace keldo::cli

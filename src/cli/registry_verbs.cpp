#include "db/data_module.h"
#include "keldoctl.h"
#include "registry/holidays.h"
#include "registry/messages.h"

#include <algorithm>

namespace keldo::cli {
namespace {

int fail(QTextStream& err, const QString& text, int status = 1) {
    err << text << "\n";
    return status;
}

// "--name value" options; empty when all were taken, else the complaint.
QString takeOptions(const char* verb, const QStringList& args,
                    const QList<std::pair<const char*, QString*>>& options) {
    for (int i = 0; i < args.size(); ++i) {
        auto named = std::find_if(options.begin(), options.end(),
                                  [&](const auto& o) { return args[i] == QLatin1String(o.first); });
        if (named == options.end())
            return QStringLiteral("%1: argumento inesperado: %2").arg(verb, args[i]);
        if (i + 1 >= args.size())
            return QStringLiteral("%1: falta o valor de %2").arg(verb, args[i]);
        *named->second = args[++i];
    }
    return {};
}

} // namespace

int holidaysVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString year;
    if (const QString problem = takeOptions("holidays", args, {{"--year", &year}});
        !problem.isEmpty())
        return fail(err, problem, 2);
    if (year.isEmpty())
        return fail(err, QStringLiteral("holidays: falta --year AAAA"), 2);
    try {
        VerbSession session;
        session.dm.tbFeriados->open();
        const int n = registry::generateHolidays(session.dm, year);
        out << "Feriados gerados: " << n << "\n";
        return 0;
    } catch (const db::Refusal& e) {
        return fail(err, e.text());
    } catch (const db::DbError& e) {
        return fail(err, e.text());
    }
}

int messagesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula, from, to, text;
    bool all = false;
    QStringList rest;
    for (const QString& a : args)
        if (a == QLatin1String("--all"))
            all = true;
        else
            rest << a;
    if (const QString problem = takeOptions(
            "messages", rest,
            {{"--employee", &matricula}, {"--from", &from}, {"--to", &to}, {"--text", &text}});
        !problem.isEmpty())
        return fail(err, problem, 2);
    // The window asks before writing for everybody; here the operator says so.
    if (all == !matricula.isEmpty())
        return fail(err, QStringLiteral("messages: informe --employee MATRICULA ou --all"), 2);
    registry::MessageJob job;
    job.matricula = matricula;
    job.from = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
    job.to = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    job.text = text;
    if (!job.from.isValid() || !job.to.isValid())
        return fail(err, QStringLiteral("messages: informe --from e --to como DD/MM/AAAA"), 2);
    try {
        VerbSession session;
        const qint64 n = registry::writeMessages(session.dm, job);
        out << "Mensagens gravadas: " << n << "\n";
        return 0;
    } catch (const db::DbError& e) {
        return fail(err, e.text());
    }
}

} // namespace keldo::cli

#include "db/data_module.h"
#include "keldoctl.h"
#include "registry/holidays.h"
#include "registry/messages.h"

namespace keldo::cli {

int holidaysVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString year;
    if (const QString problem = takeNamedOptions("holidays", args, {{"--year", &year}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (year.isEmpty())
        return tellFailure(err, QStringLiteral("holidays: falta --year AAAA"), 2);
    try {
        VerbSession session;
        session.dm.tbFeriados->open();
        const int n = registry::generateHolidays(session.dm, year);
        out << "Feriados gerados: " << n << "\n";
        return 0;
    } catch (const db::Refusal& e) {
        return tellFailure(err, e.text());
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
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
    if (const QString problem = takeNamedOptions(
            "messages", rest,
            {{"--employee", &matricula}, {"--from", &from}, {"--to", &to}, {"--text", &text}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // The window asks before writing for everybody; here the operator says so.
    if (all == !matricula.isEmpty())
        return tellFailure(err, QStringLiteral("messages: informe --employee MATRICULA ou --all"),
                           2);
    registry::MessageJob job;
    job.matricula = matricula;
    job.from = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
    job.to = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    job.text = text;
    if (!job.from.isValid() || !job.to.isValid())
        return tellFailure(err, QStringLiteral("messages: informe --from e --to como DD/MM/AAAA"),
                           2);
    try {
        VerbSession session;
        const qint64 n = registry::writeMessages(session.dm, job);
        out << "Mensagens gravadas: " << n << "\n";
        return 0;
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli

/*
 * Parses the migrate command line into an exchange::MigrationJob, opens the data module as the
 * windows see it, and hands both to migrateInstallation, which does the work; the verb only turns
 * the result or a thrown error into text and an exit status.
 */
#include "db/data_module.h"
#include "exchange/paradox_migration.h"
#include "keldoctl.h"

namespace keldo::cli {

int migrateVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    exchange::MigrationJob job;
    QStringList named;
    // The two switches carry no value, so they are taken out here; what remains must be "--name
    // value" pairs for takeNamedOptions.
    for (const QString& a : args) {
        if (a == QLatin1String("--dry-run"))
            job.dryRun = true;
        else if (a == QLatin1String("--replace"))
            job.replace = true;
        else
            named << a;
    }
    if (const QString problem =
            takeNamedOptions("migrate", named, {{"--from", &job.from}, {"--ini", &job.iniFile}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (job.from.isEmpty())
        return tellFailure(err,
                           QStringLiteral("migrate: falta --from PASTA (a pasta DADOS da "
                                          "instalação antiga)"),
                           2);
    try {
        VerbSession session;
        const exchange::MigrationResult r = exchange::migrateInstallation(session.dm, job);
        (r.failure.isEmpty() ? out : err) << exchange::migrationSummary(r);
        return r.exitStatus();
    } catch (const exchange::ExchangeError& e) {
        return tellFailure(err, e.text());
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli

/*
 * Implements the employee exchange verbs, export-employees and import-employees. Both read their
 * named options with takeNamedOptions and reject missing or stray ones with status 2. They then
 * run their work inside withDataModule. That helper opens a VerbSession, hands its data module to
 * the work, and turns ExchangeError, Refusal or DbError into a message on err. Import also reports
 * how far it got when it fails after starting.
 */
#include "db/data_module.h"
#include "db/location.h"
#include "exchange/employee_exchange.h"
#include "keldoctl.h"
#include "platform/ini_file.h"

#include <algorithm>
#include <functional>

namespace keldo::cli {
namespace {

// Runs a verb's work on the data module; what stops it goes to err with
// status 1.
int withDataModule(QTextStream& err, const std::function<void(db::TDDados&)>& work) {
    try {
        VerbSession session;
        work(session.dm);
        return 0;
    } catch (const exchange::ExchangeError& e) {
        return tellFailure(err, e.text());
    } catch (const db::Refusal& e) {
        return tellFailure(err, e.text());
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace

int exportEmployeesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    // The company defaults to every company; takeNamedOptions overwrites it only when --company is
    // given.
    QString company = QString::fromUtf8(exchange::kAllCompanies);
    QString file;
    if (const QString problem =
            takeNamedOptions("export-employees", args, {{"--company", &company}, {"--out", &file}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (file.isEmpty())
        return tellFailure(err, QStringLiteral("export-employees: falta --out ARQUIVO"), 2);
    return withDataModule(err, [&](db::TDDados& dm) {
        exchange::knownCompanyCode(dm, company);
        const int n = exchange::exportEmployees(dm, company, file);
        // When the export file is standard output itself, the count goes to err, so it does not
        // mix into the exported data.
        summaryStream(exchange::exportFileName(file), out, err)
            << "Colaboradores exportados: " << n << "\n";
    });
}

int importEmployeesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString file;
    if (const QString problem = takeNamedOptions("import-employees", args, {{"--file", &file}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    if (file.isEmpty())
        return tellFailure(err, QStringLiteral("import-employees: falta --file ARQUIVO"), 2);
    exchange::ImportProgress progress;
    bool started = false;
    const int status = withDataModule(err, [&](db::TDDados& dm) {
        const exchange::ImportColumns columns =
            exchange::parseImportColumns(exchange::readImportSettings(*dm.session().ini));
        // Set only after the column settings have been read and parsed, so a failure there never
        // prints the interrupted-line note.
        started = true;
        const int n = exchange::importEmployees(dm, columns, file, &progress);
        out << "Colaboradores cadastrados: " << n << "\n";
    });
    if (status != 0 && started && progress.line > 0)
        err << "Importação interrompida na linha " << progress.line
            << "; colaboradores cadastrados antes dela: " << progress.stored << "\n";
    return status;
}

} // namespace keldo::cli

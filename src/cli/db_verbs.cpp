/*
 * Implements the database verbs of the command-line tool. init-db creates or reuses the database
 * at the run alias's location and can seed demonstration data. maintain rebuilds indexes and packs
 * tables. sql runs a support-console statement, or prints the rows of a query. Each verb checks
 * its arguments before it opens anything, so a bad option returns 2 with nothing touched. Each
 * verb then catches DbError and reports its text through tellFailure.
 */
#include "db/data_module.h"
#include "db/demo_data.h"
#include "db/location.h"
#include "db/schema.h"
#include "db/support_console.h"
#include "keldoctl.h"
#include "registry/legal_data.h"
#include "worktime/demo_schedules.h"

#include <QFile>
#include <QFileInfo>

namespace keldo::cli {
// Only "--demo" is accepted; any other argument returns 2 before the database is created, even
// when it follows "--demo".
int initDb(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool demo = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else
            return tellFailure(err, QStringLiteral("init-db: opção desconhecida: %1").arg(a), 2);
    }
    try {
        platform::EngineConfig engine;
        // Runs on the same engine config that createAliasDatabase receives next, so the alias
        // exists before the database is made.
        db::ensureRunAlias(engine);
        QString where;
        bool reused = false;
        // createAliasDatabase fills where with the location and sets reused when it found an empty
        // database there; the message below is chosen by that flag.
        std::unique_ptr<db::Database> database =
            db::createAliasDatabase(engine, &where, demo, &reused);
        if (reused)
            out << "Banco de dados vazio encontrado em " << where << "\n";
        else
            out << "Banco de dados criado em " << where << "\n";
        // Seeding runs in a fixed order on one database: the base demo data, then the fictitious
        // legal data, then the work schedules. Each count printed comes from the summary that step
        // returns.
        if (demo) {
            db::DemoSummary s = db::addDemoData(*database);
            const int legal = registry::addDemoLegalData(*database);
            out << "Dados de demonstração: " << s.companies << " empresas, " << s.employees
                << " colaboradores (" << legal << " com CPF e PIS fictícios), " << s.holidays
                << " feriados, " << s.punches << " batidas, " << s.anomalies << " anormalidades.\n";
            const worktime::DemoSchedules w = worktime::addDemoSchedules(*database);
            out << "Horários de trabalho: " << w.schedules << " horários, " << w.assignments
                << " colaboradores com horário.\n";
        }
        return 0;
    } catch (const db::DbError& e) {
        // A DbError from any step, seeding included, ends the verb here; lines already printed to
        // out stay printed.
        return tellFailure(err, e.text());
    }
}

int maintain(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty())
        return tellFailure(err,
                           QStringLiteral("maintain: opção desconhecida: %1").arg(args.first()), 2);
    platform::EngineConfig engine;
    db::ensureRunAlias(engine);
    db::TDDados dm(engine);
    // Creation is switched off before the directory is resolved, the same order VerbSession uses.
    dm.setCreateWhenMissing(false);
    dm.resolveDatabaseDirectory();
    // Progress text from the maintenance callback goes to err, which leaves out holding only the
    // per-table result lines.
    db::MaintenanceReport r = dm.runMaintenance([&](const QString& text) { err << text << "\n"; });
    for (const QString& t : r.maintained)
        out << "Tabela " << t << ": índices reconstruídos, tabela compactada.\n";
    for (const QString& t : r.notPacked)
        out << "Tabela " << t << ": índices reconstruídos, tabela não compactada.\n";
    // An interrupted run names the table it stopped at and returns 1. A complete run still returns
    // 1 when packErrors has any entry.
    if (!r.complete()) {
        out << "Manutenção interrompida na tabela " << r.stoppedAt << ".\n";
        return 1;
    }
    return r.packErrors.isEmpty() ? 0 : 1;
}

// Accepts --rows, --file F and at most one positional statement that does not start with "--". A
// second positional argument, an unknown "--" option, or --file as the last argument is rejected
// with status 2.
int sql(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool rows = false;
    QString text, file;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = true;
        else if (args[i] == QLatin1String("--file") && i + 1 < args.size())
            file = args[++i];
        else if (text.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            text = args[i];
        else
            return tellFailure(err, QStringLiteral("sql: argumento inesperado: %1").arg(args[i]),
                               2);
    }
    // The file's contents, read as UTF-8, replace any statement that was given on the command
    // line.
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return tellFailure(
                err, QStringLiteral("Não foi possível ler %1: %2").arg(file, f.errorString()));
        text = QString::fromUtf8(f.readAll());
    }
    try {
        VerbSession session;
        db::TDDados& dm = session.dm;
        // Without --rows, the statement only runs, and the sole output is the confirmation line.
        if (!rows) {
            db::runSupportStatement(*dm.qySQL, text);
            out << "Pronto!\n";
            return 0;
        }
        db::Query& q = *dm.qySQL;
        db::openSupportQuery(q, text);
        // Output is one tab-separated header line, then one tab-separated line per row. For
        // example, columns ID and NOME with the row 1, Ana print "ID\tNOME" and then "1\tAna".
        out << q.fieldNames().join(QLatin1Char('\t')) << "\n";
        for (; !q.eof(); q.next()) {
            QStringList line;
            for (int i = 0; i < q.fieldCount(); ++i)
                line << q.field(i).asString();
            out << line.join(QLatin1Char('\t')) << "\n";
        }
        q.close();
        return 0;
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli

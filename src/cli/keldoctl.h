// keldoctl: the command-line companion of the program. Every verb calls the
// functions the windows call; it has no logic of its own.
//
//   int status = keldo::cli::run({"sql", "delete from mens"}, out, err);
#pragma once

#include "db/data_module.h"
#include "platform/engine_config.h"

#include <QStringList>

namespace keldo::devices {
class ClockKeyService;
}
#include <QTextStream>
#include <functional>

namespace keldo::cli {

struct Verb {
    const char* name;
    const char* usage;   // "sql STATEMENT | --file F [--rows]"
    const char* summary; // one line, Portuguese
    std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
};

// The verbs, in the order --help lists them. Subsystems add theirs here.
const QList<Verb>& verbs();

// The data module as the windows find it once the program has started, for
// the verbs that work on the data: bound to the alias Keldoran32, with the
// INI handle; no maintenance and no login, and an SQLite database directory
// without its database is an error rather than a new database. Throws
// db::DbError.
struct VerbSession {
    VerbSession();
    platform::EngineConfig engine;
    db::TDDados dm;
};

// Writes `text` and a line end to `err` and gives `status` back: how a verb
// ends on a usage error (2) or a failure (1).
int tellFailure(QTextStream& err, const QString& text, int status = 1);

// Takes "--name value" options: the word after a name is its value, whatever
// it looks like ("--out --help" names a file "--help"). Empty when all were
// taken; otherwise the complaint, for status 2.
QString takeNamedOptions(const char* verb, const QStringList& args,
                         const QList<std::pair<const char*, QString*>>& options);

// Where a verb that wrote `fileName` says what it did: `err` when that file
// is this process's standard output ("--out /dev/stdout"), so that the
// output holds the file alone; `out` otherwise.
QTextStream& summaryStream(const QString& fileName, QTextStream& out, QTextStream& err);

// Runs a command line (without the program name); returns the exit status.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

// Verbs of the database subsystem.
int initDb(const QStringList& args, QTextStream& out, QTextStream& err);
int maintain(const QStringList& args, QTextStream& out, QTextStream& err);
int sql(const QStringList& args, QTextStream& out, QTextStream& err);

// Verbs of the backup subsystem.
int backupVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int catalogVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int restoreVerb(const QStringList& args, QTextStream& out, QTextStream& err);

// Verbs of the export and import subsystem.
int exportPunchesVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int exportEmployeesVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int importEmployeesVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int afdImportVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Brings an installation of the Windows version in (exchange/paradox_migration.h):
// status 0, 3 when something was skipped, 1 when it stopped, 2 on a usage error.
int migrateVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int payrollVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// The working-day file of a company (exchange/aej_export.h) and its
// settings in KELDO32.INI.
int aejVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int aejConfigVerb(const QStringList& args, QTextStream& out, QTextStream& err);

// The report verb: the time card and the listings, to PDF. Needs a
// QGuiApplication (main() makes one for it).
int reportVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of the registries.
int holidaysVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int messagesVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int employeeLegalVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of the punch records.
int punchesVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int auditVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of working time: schedules and the calculation of hours.
int scheduleVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int hoursVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of month closing: justifications, odd punches, closed periods.
int justificationCodeVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int justifyVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// `punches --fill-missing ...`, without the switch itself.
int fillMissingVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int closePeriodVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int reopenPeriodVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int payrollEventVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of the devices.
int enrollVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// Verbs of the Tavrun terminal and the clock key.
int tavrunVerb(const QStringList& args, QTextStream& out, QTextStream& err);
int clockKeyVerb(const QStringList& args, QTextStream& out, QTextStream& err);
// clock-key on a given key (the program's backend reaches no key on Linux).
int clockKeyVerbWith(devices::ClockKeyService& key, const QStringList& args, QTextStream& out,
                     QTextStream& err);

} // namespace keldo::cli

/*
 * Wraps pg_dump and pg_restore around the file archive. The constructor reads the alias's
 * connection once into shared arguments, the password and the schema. take() writes the dump into
 * the database directory so the backup can archive it. loadIfRestored() loads the dump only when
 * the restore's catalogue names that file. made_ marks a dump this object wrote or loaded, and the
 * destructor deletes it, so the dump is not left in the directory.
 */
#include "backup/postgres_dump.h"

#include "backup/archive_text.h"
#include "backup/backup_engine.h"
#include "db/errors.h"
#include "db/location.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace keldo::backup {
namespace {

// A dump of a large database takes its time; a server that answers nothing
// at all is given up after this.
constexpr int kToolTimeoutMs = 30 * 60 * 1000;

} // namespace

bool PostgresDump::applies(platform::EngineConfig& engine) {
    try {
        // An alias that cannot be resolved counts as not PostgreSQL instead of failing the caller.
        return db::aliasConnection(engine).engine == db::Engine::Postgres;
    } catch (const db::DbError&) {
        return false;
    }
}

PostgresDump::PostgresDump(platform::EngineConfig& engine, const QString& databaseDirectory) {
    const db::AliasConnection alias = db::aliasConnection(engine);
    const db::PostgresParams& p = alias.postgres;
    file_ =
        QDir(db::nativePath(databaseDirectory)).filePath(QString::fromLatin1(kPostgresDumpName));
    if (!p.host.isEmpty())
        connection_ << QStringLiteral("--host=") + p.host;
    connection_ << QStringLiteral("--port=%1").arg(p.port);
    if (!p.user.isEmpty())
        connection_ << QStringLiteral("--username=") + p.user;
    // --no-password stops the tools from prompting. The password reaches them only through
    // PGPASSWORD in run(), never in the argument list.
    connection_ << QStringLiteral("--no-password");
    password_ = p.password;
    schema_ = p.schema;
    connection_ << QStringLiteral("--dbname=") + p.database;
}

PostgresDump::~PostgresDump() {
    if (made_)
        QFile::remove(file_);
}

void PostgresDump::run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password is added to the child's environment alone; the program's own environment is
    // left unchanged.
    if (!password_.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password_);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForStarted())
        throw db::DbError(QString::fromUtf8("O programa %1 do PostgreSQL não foi encontrado "
                                            "neste computador.")
                              .arg(program));
    // A tool that is still running after 30 minutes, crashes or exits non-zero is killed and
    // reaped, and its standard error, trimmed, becomes the message.
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished();
        throw db::DbError(
            QString::fromUtf8("%1 falhou: %2")
                .arg(program, QString::fromLocal8Bit(tool.readAllStandardError()).trimmed()));
    }
}

void PostgresDump::take() {
    QStringList args = connection_;
    args << QStringLiteral("--format=custom") << QStringLiteral("--file=") + file_;
    if (!schema_.isEmpty())
        args << QStringLiteral("--schema=") + schema_;
    // made_ is set before pg_dump runs, so a partial file left by a failed dump is still removed
    // by the destructor.
    made_ = true;
    run(QStringLiteral("pg_dump"), args);
}

void PostgresDump::loadIfRestored(const TUBackPro& e) {
    const QFileInfo dump(file_);
    bool restored = false;
    for (const TCatalogueEntry& entry : e.FileList()) {
        const QFileInfo target(
            QFile::decodeName(platform::toNative(fromArchiveText(entry.path)).c_str()));
        // Both sides are compared as canonical paths, so a catalogue path spelled through other
        // relative parts or links still matches the dump. If either file is missing, its canonical
        // path is empty and the comparison cannot succeed.
        if (target.exists() && target.canonicalFilePath() == dump.canonicalFilePath())
            restored = true;
    }
    if (!restored)
        return;
    made_ = true;
    QStringList args = connection_;
    // --clean with --if-exists drops the existing objects before recreating them.
    // --single-transaction with --exit-on-error rolls the whole load back on the first error.
    // --no-owner skips restoring the original ownership.
    args << QStringLiteral("--clean") << QStringLiteral("--if-exists")
         << QStringLiteral("--single-transaction") << QStringLiteral("--exit-on-error")
         << QStringLiteral("--no-owner");
    if (!schema_.isEmpty())
        args << QStringLiteral("--schema=") + schema_;
    args << file_;
    run(QStringLiteral("pg_restore"), args);
}

} // namespace keldo::backup

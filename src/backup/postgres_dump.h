// A PostgreSQL installation keeps its data on the server, not in the database
// directory: a backup archives a dump of it taken into the directory first
// (pg_dump, custom format), and a restore that brought the dump back loads it
// into the database (pg_restore, in one transaction, replacing what is there).
#pragma once

#include "platform/engine_config.h"

#include <QString>
#include <QStringList>

namespace keldo::backup {

class TUBackPro;

inline constexpr char kPostgresDumpName[] = "keldoran32.pgdump";

class PostgresDump {
public:
    // Whether the alias names a PostgreSQL database.
    static bool applies(platform::EngineConfig& engine);

    PostgresDump(platform::EngineConfig& engine, const QString& databaseDirectory);
    // Removes the dump this object took or loaded.
    ~PostgresDump();
    PostgresDump(const PostgresDump&) = delete;
    PostgresDump& operator=(const PostgresDump&) = delete;

    // Dumps the database (its schema alone when the alias names one) into
    // file(). Throws db::DbError (Portuguese) with pg_dump's own message.
    void take();
    // After a restore: when the restore wrote the dump back, loads it into
    // the database in one transaction. Throws db::DbError and leaves the
    // database as it was when pg_restore fails.
    void loadIfRestored(const TUBackPro& e);

    // The native path of the dump in the database directory.
    const QString& file() const { return file_; }

private:
    void run(const QString& program, const QStringList& arguments);

    QString file_;
    QStringList connection_;
    QString password_;
    QString schema_;
    bool made_ = false;
};

} // namespace keldo::backup

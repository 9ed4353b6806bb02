// Punches taken from the AFD of a certified time clock, written into
// `registro` together with the ledger keldo_afd_importacao that says which
// clock recorded each of them under which NSR.
//
//   ImportedPunchWriter w(db, rep, "AFD...REP_C.txt", QDateTime::currentDateTime());
//   for (...) w.add({nsr, matricula, day, time});
//   w.commit();                 // or w.rollback() for a dry run: same counts
//   w.stored(), w.alreadyImported(), w.alreadyStored()
//
// A clock is its number from the AFD header together with its employer, and
// a record of it is known by its NSR: a punch whose record is in the ledger
// already (the same file read again, or a later export that repeats earlier
// records) adds nothing, even when an operator has removed the punch since.
// A punch equal to one in `registro` (employee, day and minute, whatever
// the stored seconds), for instance stored by the collector from the same
// clock, enters the ledger but is not stored twice. Everything the writer
// does is one write transaction.
//
// Plain Qt Core.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>
#include <memory>

namespace keldo::db {
class Database;
class NativeStatement;
} // namespace keldo::db

namespace keldo::punches {

// The kinds of registering equipment, with the codes the working-day file
// uses for them.
enum class RepType { Unknown = 0, RepC = 1, RepA = 2, RepP = 3 };

struct RepIdentity {
    QString number;   // the clock's number from the header (17 digits)
    QString employer; // the employer's CNPJ or CPF from the header (digits)
    RepType type = RepType::Unknown;
};

struct ImportedPunch {
    qint64 nsr = 0;
    QString matricula;
    QDate day;
    QTime time; // the minute the clock wrote
};

class ImportedPunchWriter {
public:
    // Rows sent to the engine in one statement where it has no native
    // statements.
    static constexpr int kBatchRows = 200;

    // Opens the write transaction. Throws db::DbError.
    ImportedPunchWriter(db::Database& db, const RepIdentity& rep, const QString& fileName,
                        const QDateTime& at);
    // Rolls back whatever was not committed.
    ~ImportedPunchWriter();
    ImportedPunchWriter(const ImportedPunchWriter&) = delete;
    ImportedPunchWriter& operator=(const ImportedPunchWriter&) = delete;

    // Takes one punch; it is written with the next batch. Throws db::DbError.
    void add(const ImportedPunch& punch);
    // Writes what is pending and commits. Throws db::DbError.
    void commit();
    // Writes what is pending, so that the counts are those a commit would
    // give, and rolls everything back. Throws db::DbError.
    void rollback();

    qint64 stored() const { return stored_; }                   // new rows of registro
    qint64 alreadyImported() const { return alreadyImported_; } // NSR in the ledger
    qint64 alreadyStored() const { return alreadyStored_; }     // minute in registro

private:
    void flush();
    void writeNative(const ImportedPunch& punch);
    void end(bool commit);

    db::Database& db_;
    RepIdentity rep_;
    QString fileName_;
    QDateTime at_;
    QList<ImportedPunch> pending_;
    // Where the engine has them: one row at a time, nothing pending.
    std::unique_ptr<db::NativeStatement> ledgerInsert_, minuteTaken_, registroInsert_;
    bool open_ = false;
    qint64 stored_ = 0;
    qint64 alreadyImported_ = 0;
    qint64 alreadyStored_ = 0;
};

} // namespace keldo::punches

// Punch maintenance: one employee's punches over a period laid out one row
// per day with up to six punch times to the minute (the preview), and the
// save that writes the operator's corrections back into `registro`.
//
//   PunchPeriod p = readPunchPeriod(db, "0042", from, to);    // the preview
//   PunchSaveJob job{p, operatorLogin, edits};                // cells per day
//   PunchSaveResult r = savePunches(db, job);                 // one transaction
//
// The window (TfmManipula), `keldoctl punches` and the benchmark all go
// through these functions; the working table `tempman` that the grid edits
// is filled and read back by fillWorkTable / readWorkTable.
//
// The save never loses a punch nobody chose to delete: it replaces, day by
// day, only the punch times the preview showed. Punches the collector stored
// after the preview, and the seventh and later punch times of a day, stay.
// Each changed day gets its audit row in the same transaction; a failure
// anywhere leaves `registro` as it was.
//
// Plain Qt Core: no widgets.
#pragma once

#include "weekdays.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace keldo::db {
class Database;
class Table;
} // namespace keldo::db

namespace keldo::punches {

// Punch cells of a day row.
inline constexpr int kPunchCells = 6;

// Texts of the window's status line and of its messages.
inline constexpr const char* kCrowdedDayText =
    "Dia com mais de seis batidas: as excedentes são mantidas";
inline constexpr const char* kStartIncompleteText = "Período inicial incompleto!";
inline constexpr const char* kEndIncompleteText = "Período final incompleto!";
inline constexpr const char* kStartAfterEndText = "Período inicial superior ao final!";
inline constexpr const char* kNoEmployeeText = "Selecione um colaborador!";
inline constexpr const char* kSaveDoneText = "Processo concluído!";

// One day as the grid shows it.
struct PunchDay {
    QDate day;
    // The distinct minutes of the day's punches, "HH:MM", earliest first, at
    // most kPunchCells of them.
    QStringList shown;
    // The day has more distinct minutes than cells; the later ones are not
    // shown and a save keeps them.
    bool crowded = false;
    // The engine's identities of the rows behind `shown`, as the preview
    // read them: the save replaces these rows and no others, so a punch
    // stored after the preview stays even in a shown minute.
    QList<QVariant> rowIds;
};

// One employee's preview: every day of the period, in order.
struct PunchPeriod {
    QString matricula; // whole, never cut
    QDate from, to;    // both included
    QList<PunchDay> days;
    int crowdedDays() const;
    // The day's entry, or nullptr when the day is outside the period.
    const PunchDay* find(const QDate& day) const;
};

// Reads the employee's punches of the period, one query over the period
// (served by the registro index on matricula, data, hora). Needs from <= to.
// Throws db::DbError.
PunchPeriod readPunchPeriod(db::Database& db, const QString& matricula, const QDate& from,
                            const QDate& to);

// What the operator left in a day's cells, in grid order.
struct DayCells {
    QDate day;
    QStringList cells; // texts as the mask gives them (" 9:05", "  :  ", "")
};

// A cell's punch time: nothing for an empty cell (its first two characters
// give an empty text) and for a text that is not a time of day (hour 25,
// minute 70), which the save drops without a message; else the minute.
std::optional<QTime> cellTime(const QString& cell);

struct PunchSaveJob {
    PunchPeriod previewed; // what the preview showed: the save's employee and days
    QString operatorLogin; // for the audit rows
    // Why the days are changed (kReasonQuestion's answer), kept with every
    // audit row of the save; required as soon as one day changes.
    QString reason;
    QList<DayCells> edited;
    // Called after each day with the days done and the days in all; may
    // throw to abandon the save (everything is then rolled back).
    std::function<void(int done, int total)> progress;
};

struct PunchSaveResult {
    int changedDays = 0; // days rewritten, each with its audit row
    int removed = 0;     // rows of registro deleted
    int inserted = 0;    // rows of registro written
    // The preview as it stands after the save: each edited day shows the
    // distinct minutes of its cells, earliest first. A second save from the
    // same grid replaces what this one wrote.
    PunchPeriod nowShown;
};

// A save that would change a day was given no reason; nothing was written.
// The window asks kReasonQuestion and saves again.
class MissingReason : public std::invalid_argument {
public:
    MissingReason() : std::invalid_argument("savePunches: a changed day needs a reason") {}
};

// True when the cells of some edited day differ from what the preview showed
// there: the save will change that day (the question of the reason is asked
// before it). A punch stored to the second also changes when saved, which
// only the save sees: it then throws MissingReason.
bool editsChangeDays(const PunchSaveJob& job);

// Writes the edited days back, in one write transaction. For each day:
// the stored punches whose minute the preview showed are replaced by the
// cells' punch times, each distinct minute once, in grid order, as HH:MM:00;
// a minute that a kept punch (not shown, or stored since) already holds is
// not written again. Only rows the preview read (PunchDay::rowIds) are
// deleted, by their row identity checked against employee and day, so a
// punch stored since stays, even in a shown minute. A day whose stored shown punches already
// equal what it would write is left alone and writes no audit row. A day outside the previewed
// period is refused. A day to change that lies in a closed period
// (closed_periods.h) throws ClosedPeriodError, one without job.reason
// MissingReason; nothing is then written. Throws db::DbError (everything
// rolled back) and std::invalid_argument.
PunchSaveResult savePunches(db::Database& db, const PunchSaveJob& job);

// --- the working table `tempman` of the grid (and of the time card)

inline constexpr const char* kWorkTableName = "tempman";
// Where it lives, in the product's Windows form; its own directory database.
inline constexpr const char* kWorkTableFolder = "C:\\keldoran32";
// Its fields, in order: Matricula, Data, Dia, Ponto1 ... Ponto6.
QList<QString> workTableFieldNames();

// The directory database of kWorkTableFolder (created when missing).
std::unique_ptr<db::Database> openWorkTableDatabase();

// Drops and re-creates `tempman` through `table` (closed, bound to the work
// table database), fills one row per day of `period` and leaves it open on
// its first row. Throws db::DbError; `table` is then closed.
void fillWorkTable(db::Table& table, const PunchPeriod& period);

// Every row of the open `tempman`, read beside its current row (which does
// not move), in Data order.
QList<DayCells> readWorkTable(db::Table& table);

// A day's punch times as the audit and keldoctl tell them: "HH:MM" (with the
// seconds when there are any), separated by spaces.
QString timesText(const QList<QTime>& times);

} // namespace keldo::punches

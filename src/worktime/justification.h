// Justifications: why an employee was absent or late. A code
// (keldo_justificativa) says what a justified day does to the figures: an
// "abono" turns absence and lateness into time that counts as worked, shown
// apart; a "falta" leaves the absence as it is and only names it. Each code
// also says whether the week's paid rest is lost (Lei 605/49), whether the
// time is taken from the hour bank, and under which event payroll knows it.
//
// A justification (keldo_justif_func) gives one employee a code
// for a range of whole days (vacation, leave, a medical certificate) or for a
// time span on one day (a certificate for a morning). Punches are never
// changed by a justification; the day calculation reads them through
// EmployeeInput.
//
//   saveJustificationCode(db, {"ATEST", "Atestado médico", JustificationEffect::Abono});
//   recordJustification(db, {.matricula = "1001", .codigo = "ATEST",
//                            .from = d, .to = d, .motivo = "CID J11", .operador = "ana"});
//
// Plain Qt Core: no widgets. Storage functions throw db::DbError for the
// engine's failures, JustificationError for the operator's input (nothing
// stored) and punches::ClosedPeriodError for a day in a closed period.
#pragma once

#include "db/schema.h"
#include "schedule.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

inline constexpr const char* kJustificationCodeTable = db::kJustificationCodeTable;
inline constexpr const char* kJustificationTable = db::kJustificationTable;

inline constexpr int kJustificationCodeLength = 7;
inline constexpr int kJustificationNameLength = 60;
inline constexpr int kPayrollEventLength = 10;
inline constexpr int kJustificationReasonLength = 150;
// The audit trail's name of a recorded or removed justification.
inline constexpr const char* kAuditJustification = "Justificativa";

// The operator's input is wrong; the text says what, in Portuguese.
class JustificationError : public ScheduleError {
public:
    using ScheduleError::ScheduleError;
};

enum class JustificationEffect { Abono, Falta };

// "abono" / "falta", as the operator types and the table keeps them.
QString effectText(JustificationEffect effect);
std::optional<JustificationEffect> parseEffect(const QString& text);

struct JustificationCode {
    QString codigo;    // 1..7 characters
    QString descricao; // up to 60
    JustificationEffect efeito = JustificationEffect::Abono;
    bool perdeDsr = false;   // default: false for abono, true for falta
    bool bancoHoras = false; // the justified time is taken from the hour bank
    QString evento;          // payroll event code; may be empty
    friend bool operator==(const JustificationCode&, const JustificationCode&) = default;

    // A code of that effect with the defaults of its kind.
    static JustificationCode withDefaults(const QString& codigo, const QString& descricao,
                                          JustificationEffect efeito);
};

// One employee's justification: whole days from..to, or with a span one day
// (from == to) between spanFrom and spanTo, minutes from the day's midnight;
// a span whose end is not after its start ends on the next day.
struct Justification {
    QString matricula;
    QString codigo;
    QDate from, to;
    std::optional<int> spanFrom, spanTo;
    QString motivo;
    QString operador;
    QDateTime momento; // when it was recorded; set by recordJustification

    bool wholeDays() const { return !spanFrom.has_value(); }
    bool covers(const QDate& day) const { return from <= day && day <= to; }
};

// "dd/MM/yyyy a dd/MM/yyyy" or "dd/MM/yyyy HH:MM-HH:MM".
QString justificationPeriodText(const Justification& j);

// ---- Codes -----------------------------------------------------------

// Creates or replaces a code. Refuses an empty or too long code, name or
// event (JustificationError).
void saveJustificationCode(db::Database& db, const JustificationCode& code);
std::optional<JustificationCode> loadJustificationCode(db::Database& db, const QString& codigo);
// Every code, in code order.
QList<JustificationCode> loadJustificationCodes(db::Database& db);
// By code, as the day calculation takes them.
QHash<QString, JustificationCode> justificationCodesByCode(db::Database& db);
// Refuses an unknown code and one that a recorded justification names.
void removeJustificationCode(db::Database& db, const QString& codigo);

// ---- Justifications of employees -------------------------------------

// Checks and stores one justification, with its audit row, in one write
// transaction. Refuses (JustificationError) an unknown employee or code, a
// reversed range, a span over more than one day or of zero length, an empty
// or too long reason, and an overlap with one already recorded (whole days
// overlap everything on their days; spans overlap by time). A day in a
// closed period throws punches::ClosedPeriodError. Returns what was stored.
Justification recordJustification(db::Database& db, Justification j);

// The employee's justifications that touch from..to (empty matricula:
// everybody's), by matricula, then start. Throws db::DbError.
QList<Justification> loadJustifications(db::Database& db, const QString& matricula,
                                        const QDate& from, const QDate& to);

// Removes the justification of that employee starting on `from` (with that
// span start, or the whole-day one when spanFrom is empty), with an audit
// row naming `operatorLogin` and `reason`. Refuses one that does not exist
// and one on a closed day.
void removeJustification(db::Database& db, const QString& matricula, const QDate& from,
                         const std::optional<int>& spanFrom, const QString& operatorLogin,
                         const QString& reason);

} // namespace keldo::worktime

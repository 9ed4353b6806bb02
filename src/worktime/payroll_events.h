// The figures of the hours that reach the payroll program, and the event
// code under which that program takes each of them (keldo_evento_folha).
//
//   for (const PayrollFigure& f : payrollFigures(hours.totals)) ... f.name, f.amount
//   const PayrollEvents events = loadPayrollEvents(db);
//   if (auto it = events.find(f.name); it != events.end() && *it) ... event **it
//
// A figure has one of three states: an event code (1..999), "não exportar"
// (a row without a code: the operator keeps it out of the payroll on
// purpose), or no row at all ("sem evento"), which the payroll export
// refuses for any figure that is not zero, so hours never vanish from a
// payroll because nobody said where they go.
//
// Plain Qt Core: no widgets.
#pragma once

#include "day_calculation.h"
#include "justification.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

inline constexpr int kMinPayrollEvent = 1;
inline constexpr int kMaxPayrollEvent = 999; // three digits in the fixed file
inline constexpr int kFigureNameLength = 30; // keldo_evento_folha.figura

// How a figure's amount is counted: minutes of time, or whole days (the
// weekly paid rest lost is one day per week).
enum class PayrollUnit { Minutes, Days };

struct PayrollFigure {
    QString name;        // "trabalhado", "extra50"...: the name the mapping uses
    QString description; // for the operator: "Horas extras 50%"
    PayrollUnit unit = PayrollUnit::Minutes;
    int amount = 0;
    // A justification code with an event of its own: `name` is the code and
    // `event` the code's payroll event, as keldo_justificativa holds it.
    bool justification = false;
    QString event;
};

// Every figure of an employee's hours that can go to the payroll, in the
// order the payroll file lists them: trabalhado, one extraNN per rate (those
// of `rates` and those the totals hold, ascending), noturno, atraso, falta,
// abono, dsr_perdidos (days), then each justification code of `codes` that
// has a payroll event, in code order. Zero amounts are included; the caller
// skips them. The one list of payroll figures: a new figure is one line
// here.
//
// The minutes of a code with an event are written under that event and
// taken out of the figure that holds them, so that no minute is paid or
// discounted twice: an "abono" code's out of abono (unless its code takes
// them from the hour bank, where no payroll figure holds them), a "falta"
// code's out of falta and then atraso, day by day as the calculation put
// them there. Codes without an event leave their minutes where they are.
QList<PayrollFigure> payrollFigures(const EmployeeHours& hours,
                                    const QHash<QString, JustificationCode>& codes = {},
                                    const QList<int>& rates = {});

// The operator's name of a figure ("Horas extras 50%"); empty for a name
// that is no figure.
QString figureDescription(const QString& name);

// Whether `name` is a figure's name: one of payrollFigures' fixed names, or
// "extraNN" with NN a rate overtime bands can have (50..999, written
// without leading zeros).
bool isPayrollFigure(const QString& name);

// The figures an operator maps: every fixed one, and one extraNN for 50,
// 100 and every rate of the stored schedules' bands, in payrollFigures'
// order, followed by the mapped names that are not among those. Throws
// db::DbError.
QStringList payrollFigureNames(db::Database& db);

// Justification codes are mapped too: their event is the code's own
// (keldo_justificativa.evento), which setPayrollEvent and removePayrollEvent
// change when `figure` is no figure's name but a code's. A code cannot be
// "não exportar": without an event its minutes stay in abono or falta.

// Figure name -> event code; nullopt: "não exportar". Figures without a row
// are absent.
using PayrollEvents = QMap<QString, std::optional<int>>;

// The event code typed by the operator: 1 to 3 digits, 1..999. Throws
// ScheduleError ("Código de evento inválido: ...").
int parsePayrollEvent(const QString& text);

// The stored mapping. Throws db::DbError.
PayrollEvents loadPayrollEvents(db::Database& db);

// Gives `figure` the event `event` (nullopt: "não exportar"), replacing what
// it had. Throws ScheduleError for a name that is no figure or a code
// outside 1..999, before anything is written; db::DbError.
void setPayrollEvent(db::Database& db, const QString& figure, std::optional<int> event);

// Takes the figure's row away (back to "sem evento"). Throws ScheduleError
// when it has none; db::DbError.
void removePayrollEvent(db::Database& db, const QString& figure);

// Replaces the whole mapping by `events` and the events of the codes by
// `codeEvents` (code -> event, nullopt: none), as the window saves them:
// every entry checked first (ScheduleError naming the first fault, nothing
// written), then one transaction. Throws db::DbError.
void savePayrollEvents(db::Database& db, const PayrollEvents& events,
                       const QMap<QString, std::optional<int>>& codeEvents = {});

// "150", "não exportar" or "sem evento", as lists show a figure's state.
QString payrollEventText(const PayrollEvents& events, const QString& figure);

} // namespace keldo::worktime

// The payroll file: the totals of the hours of a period (worktime's
// calculateHours), one line per employee and figure that is not zero, each
// under the event code the payroll program knows it by
// (worktime/payroll_events.h).
//
//   PayrollJob job{from, to, std::nullopt, PayrollPreset::Fixed, chosenName};
//   job.progress = [&](int done, int employees) { ... };
//   PayrollResult r = exportPayroll(dm, job); // r.lines lines in r.fileName
//
// The window, keldoctl payroll and the benchmark all go through
// exportPayroll. Two presets:
// - fixed: 19 characters a line, "MMMMMAAAAMMEEEHHHmm": matricula in 5
//   digits, the month of the period's end (competência), the event in 3
//   digits, the hours in 3 and the minutes in 2 ("0100120310315000203":
//   matricula 1001, March 2031, event 150, 2:03). A figure counted in days
//   (DSR lost) puts the days where the hours go and 00 after them: 2 days
//   are "00200";
// - csv: a header "matricula;competencia;evento;horas", then
//   "1001;203103;150;02:03": the matricula as stored, competência AAAAMM,
//   the event, the time as HH:MM (more hour digits when needed); days are a
//   whole number ("2").
// Both are Windows-1252 text with CR LF line ends. The whole period is
// calculated and checked before the file counts: a figure that is not zero
// and has no event, a matricula the fixed preset cannot hold (not 1 to 5
// digits, or two matriculas that are the same number) or hours beyond
// 999:59 refuse the export, every case named, and no file is left under the
// name (an existing one stays as it was): the lines go to a temporary file
// beside it, renamed over it once complete.
//
// Plain Qt Core: no widgets.
#pragma once

#include "exchange_common.h"
#include "worktime/payroll_events.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

enum class PayrollPreset { Fixed, Csv };

// "fixed" and "csv", as keldoctl names them; nullopt for another text.
std::optional<PayrollPreset> payrollPresetNamed(const QString& name);

// The fixed line, offset and width of every item.
namespace payroll_fixed {
inline constexpr int kMatriculaOffset = 0;
inline constexpr int kMatriculaWidth = 5;
inline constexpr int kCompetenciaOffset = 5;
inline constexpr int kCompetenciaWidth = 6; // AAAAMM
inline constexpr int kEventOffset = 11;
inline constexpr int kEventWidth = 3;
inline constexpr int kHoursOffset = 14;
inline constexpr int kHoursWidth = 3;
inline constexpr int kMinutesOffset = 17;
inline constexpr int kMinutesWidth = 2;
inline constexpr int kLineSize = 19;
static_assert(kMinutesOffset + kMinutesWidth == kLineSize);
inline constexpr int kMaxMatricula = 99999;
inline constexpr int kMaxMinutes = 999 * 60 + 59;
inline constexpr int kMaxDays = 999;
} // namespace payroll_fixed

inline constexpr const char* kPayrollCsvHeader = "matricula;competencia;evento;horas";

// The matricula as the fixed preset holds it: 1 to 5 digits (leading zeros
// allowed, value 1..99999); nullopt otherwise.
std::optional<int> fixedPayrollMatricula(const QString& matricula);

// One line of each preset, without its line end. The fixed one needs what
// fits (fixedPayrollMatricula, the amount within kMaxMinutes or kMaxDays).
QByteArray fixedPayrollLine(int matricula, const QDate& competencia, int event,
                            worktime::PayrollUnit unit, int amount);
QString csvPayrollLine(const QString& matricula, const QDate& competencia, int event,
                       worktime::PayrollUnit unit, int amount);

struct PayrollJob {
    QDate from, to;             // both days included; the competência is to's month
    std::optional<int> company; // empresa.codigo; nullopt: every company
    PayrollPreset preset = PayrollPreset::Fixed;
    QString fileName; // as chosen; see payrollFileName
    // Called after each employee's calculation with those done and their total.
    std::function<void(int done, int employees)> progress;
};

struct PayrollResult {
    int employees = 0; // employees with at least one line
    qint64 lines = 0;  // lines of figures (the CSV header is not counted)
    QString fileName;  // the file written
};

// The file for the chosen name: ".txt" (fixed) or ".csv" added when the name
// has none; any extension kept.
QString payrollFileName(const QString& chosen, PayrollPreset preset);

// Refuses (ExchangeError) a job whose period is invalid or reversed, or
// whose company does not exist; exportPayroll checks the same first, and a
// window calls it before asking for the file. Throws db::DbError.
void checkPayrollJob(db::TDDados& dm, const PayrollJob& job);

// Writes the payroll file of the job, replacing an existing one (a device,
// a FIFO or a terminal is written in place). Throws ExchangeError: a
// reversed or invalid period, a company that does not exist, and the
// refusals above (Kind::Other, checked before or after the calculation,
// nothing written); a file that cannot be created or written (Kind::File,
// nothing left of the attempt); and db::DbError.
PayrollResult exportPayroll(db::TDDados& dm, const PayrollJob& job);

// The closing message: "Fim da exportação para a folha !\r\rLançamentos
// exportados: N\rColaboradores: M".
QString payrollFinishedText(const PayrollResult& result);

} // namespace keldo::exchange

// "Espelho de ponto": the monthly time statement an employee signs. For one
// employee, or every employee of a company, over a period: the employer
// (name, CNPJ), the employee (name, matricula, CPF, admission, job title),
// the schedules in force, and one line per day with its marks, each marked
// by where it came from, the day's justifications, its length after the
// night reduction and the other figures of calculateHours; the totals, the
// weeks whose paid rest was lost, the reasons of every correction in notes
// at the foot, and two signature lines.
//
//   StatementJob job{.matricula = "1001", .from = d1, .to = d2};
//   TimeStatement statement(db, job);             // throws ScheduleError at once
//   ui::writeReportPdf(statement, "espelho.pdf"); // or ui::previewReport
//
// The marks: a punch typed by an operator is "I", a break the schedule
// pre-assigns "P", a punch an operator removed is still printed, on the day
// it would belong to (a night shift takes the early hours of the next date),
// as "D" (it counts for nothing); I and D carry the number of the note
// that gives the reason (punches/punch_origin.h). Recorded punches carry no
// letter. The window TfmEspelho and keldoctl report espelho go through
// here. Nothing stored is changed.
//
// Plain Qt Gui: no widgets.
#pragma once

#include "day_calculation.h"
#include "ui/report_pages.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

inline constexpr const char* kStatementTitle = "Espelho de ponto";

struct StatementJob {
    QString matricula; // empty: every employee of `company`
    // The employer; with a matricula it must be that employee's company
    // (nullopt: whichever it is).
    std::optional<int> company;
    QDate from, to;
};

// The employer the statement names.
struct StatementEmployer {
    int codigo = 0;
    QString nome;
    QString cnpj; // 14 digits, valid
    QString endereco, cidade;
};

// The refusals, before any page (ScheduleError, Portuguese): an invalid or
// reversed period; neither employee nor company; an employee or a company
// that is not registered; an employee without a company or of another
// company than the one given; a company without a valid CNPJ in its C.G.C.;
// a company without employees. Returns the employer. Throws db::DbError.
StatementEmployer checkStatementJob(db::Database& db, const StatementJob& job);

class TimeStatement final : public ui::Report {
public:
    // Checks the job at once (checkStatementJob).
    TimeStatement(db::Database& db, StatementJob job);

    QPageSize pageSize() const override { return QPageSize(QPageSize::Letter); }
    QPageLayout::Orientation orientation() const override { return QPageLayout::Landscape; }
    QString title() const override { return QString::fromUtf8(kStatementTitle); }
    // One employee per page group, read and calculated one at a time. A
    // schedule that no longer parses surfaces as ui::ReportError.
    void run(ui::ReportSink& sink) const override;

private:
    db::Database& db_;
    StatementJob job_;
    StatementEmployer employer_;
};

} // namespace keldo::worktime

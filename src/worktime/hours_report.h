// "Apuração de horas": the figures of calculateHours laid out one line per
// day with the employee's totals, as the window's grid shows them and as the
// printed statement (landscape Letter, one employee per page group, signed
// at the foot like the time card).
//
//   HoursJob job{"1001", QDate(2026, 3, 1), QDate(2026, 3, 31)};
//   HoursReport report(db, job);              // throws ScheduleError at once
//   ui::writeReportPdf(report, "horas.pdf");  // or ui::previewReport
//
// The window TfmApuracao and keldoctl report hours go through here; the
// columns and the texts of their cells are the same for both, so the grid
// and the paper never disagree. Nothing stored is changed.
//
// Plain Qt Gui: no widgets.
#pragma once

#include "day_calculation.h"
#include "ui/report_pages.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

inline constexpr const char* kHoursTitle = "Apuração de horas";

// "08:00 12:00 13:00 17:02": the day's marks; a mark taken from the schedule
// (pre-assigned break) ends in "*", one on the next date in "(+1)".
QString marksText(const QList<DayMark>& marks);

// "Feriado" on a holiday, the weekday otherwise (as the time card).
QString dayText(const DayFigures& day);

// The days each flag was set, "IMPAR 2, INTERJORNADA 1"; empty without any.
QString flagDaysText(const DayTotals& totals);

// One column of the statement.
struct HoursColumn {
    enum Kind {
        Data,
        Dia,
        Marcacoes,
        Previsto,
        Trabalhado,
        Noturno,
        Extra, // `rate` percent
        Atraso,
        Falta,
        Abono,
        Banco,
        Saldo,
        Ocorrencias,
    };
    Kind kind = Data;
    int rate = 0;

    QString title() const; // "Data", "Extra 50%", "Ocorrências"...
    bool isFigure() const { return kind >= Previsto && kind <= Saldo; }
    // A day's cell: figures as H:MM, blank when zero.
    QString dayCell(const DayFigures& day) const;
    // The totals' cell: "Total" under Data, the days under Dia, figures
    // always (00:00 included), the flags counted under Ocorrências.
    QString totalCell(const DayTotals& totals) const;
    // The minutes of a figure column (0 for the others).
    int minutes(const DayFigures& day) const;
    int minutes(const DayTotals& totals) const;
};

// Every column, one Extra column per rate of `rates` (ratesInUse).
QList<HoursColumn> hoursColumns(const QList<int>& rates);

// The table of the printed statement, shared with the time statement
// (time_statement.h), which gives the marks a wider column.
inline constexpr qreal kHoursMarksWidth = 114; // points
inline constexpr qreal kHoursLineHeight = 12;
inline constexpr qreal kHoursHeadingHeight = 18; // two rows: "Extra" over "50%"
// Each column's box inside `r`: Data, Dia and Marcações fixed (the marks
// `marksWidth`), the figures sharing what is left but room for Ocorrências,
// which takes the rest.
QList<QRectF> hoursColumnBoxes(const QList<HoursColumn>& cols, const QRectF& r, qreal marksWidth);
// The columns' titles in `heading` (kHoursHeadingHeight high), ruled above
// and below.
void paintHoursHeadings(ui::ReportCanvas& c, const QList<HoursColumn>& cols, const QRectF& heading,
                        qreal marksWidth);
// One line of cells: `text` of each column in its box, figures to the
// right; an empty text paints nothing.
void paintHoursCells(ui::ReportCanvas& c, const QList<HoursColumn>& cols, const QRectF& line,
                     qreal marksWidth, const std::function<QString(const HoursColumn&)>& text,
                     bool bold);

// The refusals of calculateHours (period, unknown matricula), before any
// page: the same texts. Throws ScheduleError; db::DbError for the engine.
void checkHoursJob(db::Database& db, const HoursJob& job);

class HoursReport final : public ui::Report {
public:
    // Checks the job at once (checkHoursJob).
    HoursReport(db::Database& db, HoursJob job);

    QPageSize pageSize() const override { return QPageSize(QPageSize::Letter); }
    QPageLayout::Orientation orientation() const override { return QPageLayout::Landscape; }
    QString title() const override { return QString::fromUtf8(kHoursTitle); }
    ui::Band pageFooter() const override;
    // Reads one employee at a time; a schedule that no longer parses
    // surfaces as ui::ReportError with the parser's text.
    void run(ui::ReportSink& sink) const override;

private:
    db::Database& db_;
    HoursJob job_;
};

} // namespace keldo::worktime

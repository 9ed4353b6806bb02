// The listings of "&Relatórios", on A4 paper: the employee list over the
// working table `tmp` (registry/employee_list.h fills it), the punches of
// a period per employee, and the anomalies the collector module recorded.
//
//   registry::printEmployeeList(dm, [&](db::Table& tmp) {
//       ui::previewReport(this, EmployeeListReport(tmp)); });
//   ui::writeReportPdf(PunchReport(dm, from, to), "batidas.pdf");
//   ui::writeReportPdf(AnomalyReport(dm, anomalyJob(de, a, item)), "anormal.pdf");
//
// The windows, keldoctl report and the benchmark all go through these
// classes. Each reads its rows as it paints them, page by page, and changes
// nothing stored, nor the order or row of a shared table.
//
// Plain Qt Gui: no widgets.
#pragma once

#include "ui/report_pages.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace keldo::db {
class Table;
class TDDados;
} // namespace keldo::db

namespace keldo::punches {

// "Colaboradores": one block per row of `tmp`, in the order of its rows.
class EmployeeListReport final : public ui::Report {
public:
    explicit EmployeeListReport(db::Table& tmp) : tmp_(tmp) {}
    QPageSize pageSize() const override { return QPageSize(QPageSize::A4); }
    QString title() const override { return QStringLiteral("Colaboradores"); }
    ui::Band pageHeader() const override;
    void run(ui::ReportSink& sink) const override;

private:
    db::Table& tmp_;
};

// "Batidas": every employee of tbFuncs in the order tbFuncs has, each with
// its punches from `from` to `to` (both days included) in date and time
// order; an employee without punches still has its line.
class PunchReport final : public ui::Report {
public:
    PunchReport(db::TDDados& dm, QDate from, QDate to) : dm_(dm), from_(from), to_(to) {}
    QPageSize pageSize() const override { return QPageSize(QPageSize::A4); }
    QString title() const override { return QStringLiteral("Batidas"); }
    ui::Band pageHeader() const override;
    void run(ui::ReportSink& sink) const override;

private:
    db::TDDados& dm_;
    QDate from_, to_;
};

// The anomaly codes and the texts the window offers for them; item 0,
// "Todos", has no code.
inline constexpr const char* kAnomalyItems[] = {"Todos",
                                                "Programa iniciado corretamente",
                                                "Programa finalizado corretamente",
                                                "Alterações de horas",
                                                "Programa finalizado incorretamente",
                                                "Programa iniciado após hora alterada",
                                                "Primeiro ponto após hora alterada",
                                                "Troca de empresas com programa aberto"};
QStringList anomalyItems();

struct AnomalyJob {
    QDateTime from, to;          // both minutes included, to their last second
    std::optional<QString> code; // "01" … "07"; none: every code
};

// The job for what the window holds: the period as typed
// ("DD/MM/YYYY HH:MM"; throws ui::ReportError "'TEXT' is not a valid date
// and time") and the chosen item: an item of anomalyItems() after "Todos"
// gives its code, so does a code "01" … "07" itself; anything else gives
// none.
AnomalyJob anomalyJob(const QString& fromText, const QString& toText, const QString& choice);

// The window's defaults: today at 00:00 and today at 23:59.
QString anomalyDefaultFrom(const QDate& today);
QString anomalyDefaultTo(const QDate& today);

// "Anormalidades": the anomalies of the period (and code), by date and time.
class AnomalyReport final : public ui::Report {
public:
    AnomalyReport(db::TDDados& dm, AnomalyJob job) : dm_(dm), job_(std::move(job)) {}
    QPageSize pageSize() const override { return QPageSize(QPageSize::A4); }
    QString title() const override { return QStringLiteral("Anormalidades"); }
    ui::Band pageHeader() const override;
    void run(ui::ReportSink& sink) const override;

private:
    db::TDDados& dm_;
    AnomalyJob job_;
};

} // namespace keldo::punches

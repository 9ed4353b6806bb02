// The time card (menu "&Relatórios" → "Cartão de Ponto"): for every employee
// (or the one chosen) and every day of a period, the day's label and its
// first six punch times, under the employee's and the company's heading,
// one employee per page group, on Letter paper.
//
//   TimeCardJob job{matricula, "01/03/2026", "31/03/2026"};
//   TimeCardReport report(dm, job);   // throws ReportError for a bad date
//   ui::writeReportPdf(report, "cartao.pdf");  // or ui::previewReport
//
// The window TfmPontos, keldoctl report timecard and the benchmark all go
// through TimeCardReport. It reads one employee at a time (its punches of
// the period in one query), so memory stays flat whatever the number of
// employees. Nothing stored is changed.
//
// Plain Qt Gui: no widgets.
#pragma once

#include "ui/report_pages.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace keldo::db {
class Database;
class TDDados;
} // namespace keldo::db

namespace keldo::punches {

inline constexpr int kTimeCardPunches = 6;
inline constexpr const char* kTimeCardTitle = "Cartão de Pontos";

// A day of an employee's card: the row of the working table `tempman`
// (Matricula, Data, Dia, Ponto1 … Ponto6).
struct TimeCardDay {
    QDate data;
    QString dia;
    std::array<QString, kTimeCardPunches> pontos; // "HH:MM", empty when none
};

struct TimeCardCompany {
    QString nome, cgc, endereco, cidade; // empty when the code names no company
};

struct TimeCardEmployee {
    QString matricula, nome;
    TimeCardCompany company;
    QList<TimeCardDay> days;
};

struct TimeCardJob {
    QString matricula;        // empty: every employee
    QString fromText, toText; // the period as typed, DD/MM/YYYY
    // Called after each employee with the employees done and their total.
    std::function<void(int done, int total)> progress;
};

// A date typed DD/MM/YYYY (the mask's blanks around it ignored); throws
// ui::ReportError "'TEXT' is not a valid date" for anything else.
QDate periodDate(const QString& text);

// The punch columns of one day from its times in ascending order: each time
// to the minute, an empty time and a time in the same minute as the punch
// before it passed over without using a column; the six first kept.
std::array<QString, kTimeCardPunches> punchColumns(const QList<QVariant>& times);

// Every punch of one employee with a date from `from` to `to`, in date and
// time order, handed to `each` with its date and its time as the engine
// gives it (QTime, or "HH:MM:SS" text): one query on registro's day index.
// The time card and the working-time calculation read through here. Throws
// db::DbError.
void readEmployeePunches(db::Database& db, const QString& matricula, const QDate& from,
                         const QDate& to,
                         const std::function<void(const QDate&, const QVariant&)>& each);

// The minute of the day of a punch time as readEmployeePunches gives it;
// -1 for an empty or unreadable one.
int punchMinute(const QVariant& time);

// Reads the employees of a job (in matricula order) and hands each, with
// its days, to `each`. End before start gives employees without days.
// Throws db::DbError.
void readTimeCards(db::TDDados& dm, const TimeCardJob& job, const QDate& from, const QDate& to,
                   const std::function<void(const TimeCardEmployee&)>& each);

class TimeCardReport final : public ui::Report {
public:
    // Checks the period at once: throws ui::ReportError before any page.
    TimeCardReport(db::TDDados& dm, TimeCardJob job);

    QPageSize pageSize() const override { return QPageSize(QPageSize::Letter); }
    QString title() const override { return QString::fromUtf8(kTimeCardTitle); }
    ui::Band pageFooter() const override;
    void run(ui::ReportSink& sink) const override;

private:
    db::TDDados& dm_;
    TimeCardJob job_;
    QDate from_, to_;
};

} // namespace keldo::punches

/*
 * The report verb: the first word picks one of six reports, the rest must be "--name value"
 * options, and these are checked against what that report takes before the database is opened.
 * Each report is then built on the data module of a VerbSession and written by writeReportPdf,
 * whose page count goes into the closing line. Errors in the operator's input end with status 2,
 * report and database failures with 1.
 */
#include "db/data_module.h"
#include "keldoctl.h"
#include "punches/reports.h"
#include "punches/time_card.h"
#include "registry/employee_list.h"
#include "ui/report_pages.h"
#include "worktime/hours_report.h"
#include "worktime/time_statement.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

namespace keldo::cli {
namespace {

// Every usage error of this verb goes through here, so it carries the "report: " prefix and status
// 2.
int usageError(QTextStream& err, const QString& problem) {
    err << "report: " << problem << "\n";
    return 2;
}

} // namespace

int reportVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QStringList kinds = {QStringLiteral("timecard"), QStringLiteral("employees"),
                               QStringLiteral("punches"),  QStringLiteral("anomalies"),
                               QStringLiteral("hours"),    QStringLiteral("espelho")};
    if (args.isEmpty() || !kinds.contains(args.first()))
        return usageError(err, QStringLiteral("diga qual relatório: timecard, employees, punches, "
                                              "anomalies, hours ou espelho"));
    const QString kind = args.first();
    const QStringList withValue = {QStringLiteral("--from"),     QStringLiteral("--to"),
                                   QStringLiteral("--employee"), QStringLiteral("--code"),
                                   QStringLiteral("--pdf"),      QStringLiteral("--company")};
    QMap<QString, QString> opt;
    // Every word after the kind must be a known name followed by its value; a repeated name is
    // refused instead of the later one winning.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!withValue.contains(a))
            return usageError(err, QStringLiteral("opção desconhecida: %1").arg(a));
        if (i + 1 >= args.size())
            return usageError(err, QStringLiteral("falta o valor de %1").arg(a));
        if (opt.contains(a))
            return usageError(err, QStringLiteral("%1 foi dado mais de uma vez").arg(a));
        opt[a] = args[++i];
    }
    const QString pdf = opt.value(QStringLiteral("--pdf"));
    if (pdf.isEmpty())
        return usageError(err, QStringLiteral("falta a opção --pdf ARQUIVO"));
    // What each report takes; an option it would ignore is refused rather
    // than silently printing something else than was asked.
    QStringList allowed{QStringLiteral("--pdf")};
    if (kind == QLatin1String("timecard") || kind == QLatin1String("hours"))
        allowed << QStringLiteral("--from") << QStringLiteral("--to")
                << QStringLiteral("--employee");
    else if (kind == QLatin1String("espelho"))
        allowed << QStringLiteral("--from") << QStringLiteral("--to")
                << QStringLiteral("--employee") << QStringLiteral("--company");
    else if (kind == QLatin1String("punches"))
        allowed << QStringLiteral("--from") << QStringLiteral("--to");
    else if (kind == QLatin1String("anomalies"))
        allowed << QStringLiteral("--from") << QStringLiteral("--to") << QStringLiteral("--code");
    // Example: "report punches --from 01/03/2024 --to 31/03/2024 --employee 12 --pdf f.pdf" stops
    // here, as --employee is not in the list for punches.
    for (auto it = opt.cbegin(); it != opt.cend(); ++it)
        if (!allowed.contains(it.key()))
            return usageError(
                err, QStringLiteral("%1 não se aplica ao relatório %2").arg(it.key(), kind));
    // The employee list takes no period; every other report needs both ends.
    if (kind != QLatin1String("employees"))
        for (const char* required : {"--from", "--to"})
            if (!opt.contains(QLatin1String(required)))
                return usageError(err, QStringLiteral("falta a opção %1").arg(required));

    const QString code = opt.value(QStringLiteral("--code"));
    // Exactly two digits from 01 to 07: "05" passes, "5" and "08" are refused.
    if (opt.contains(QStringLiteral("--code")) &&
        !QRegularExpression(QStringLiteral("^0[1-7]$")).match(code).hasMatch())
        return usageError(err, QStringLiteral("--code deve ser de 01 a 07: \"%1\"").arg(code));
    std::optional<int> company;
    if (opt.contains(QStringLiteral("--company"))) {
        bool ok = false;
        // toInt with ok refuses text such as "abc"; the value is kept as an optional, so an absent
        // --company stays apart from a company 0.
        company = opt[QStringLiteral("--company")].toInt(&ok);
        if (!ok)
            return usageError(err, QStringLiteral("--company espera o código da empresa: \"%1\"")
                                       .arg(opt[QStringLiteral("--company")]));
    }
    // Without --employee or --company the espelho has no one to cover.
    if (kind == QLatin1String("espelho") && !opt.contains(QStringLiteral("--employee")) && !company)
        return usageError(err, QStringLiteral("espelho: informe --employee MATRÍCULA ou --company "
                                              "CÓDIGO (todos os colaboradores da empresa)"));
    // The periods of the working-time reports, typed DD/MM/AAAA.
    QDate from, to;
    // Only hours and espelho take QDate values parsed here; timecard, punches and anomalies get
    // the raw text and parse it in their own code.
    if (kind == QLatin1String("hours") || kind == QLatin1String("espelho"))
        for (const auto& [option, day] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
            const QString text = opt[QLatin1String(option)];
            *day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!day->isValid())
                return usageError(err, QStringLiteral("%1: '%2' não é uma data válida "
                                                      "(DD/MM/AAAA)")
                                           .arg(QLatin1String(option), text));
        }

    try {
        VerbSession session;
        db::TDDados& dm = session.dm;
        int pages = 0;
        if (kind == QLatin1String("timecard")) {
            punches::TimeCardJob job;
            // An absent --employee gives an empty matricula.
            job.matricula = opt.value(QStringLiteral("--employee"));
            job.fromText = opt[QStringLiteral("--from")];
            job.toText = opt[QStringLiteral("--to")];
            pages = ui::writeReportPdf(punches::TimeCardReport(dm, job), pdf);
        } else if (kind == QLatin1String("hours")) {
            worktime::HoursJob job;
            job.matricula = opt.value(QStringLiteral("--employee"));
            job.from = from;
            job.to = to;
            pages = ui::writeReportPdf(worktime::HoursReport(dm.database(), job), pdf);
        } else if (kind == QLatin1String("espelho")) {
            worktime::StatementJob job;
            job.matricula = opt.value(QStringLiteral("--employee"));
            job.company = company;
            job.from = from;
            job.to = to;
            pages = ui::writeReportPdf(worktime::TimeStatement(dm.database(), job), pdf);
        } else if (kind == QLatin1String("employees")) {
            // The program has tbFuncs open all session; here it opens for
            // the list, in its designed order.
            if (!dm.tbFuncs->isActive())
                dm.tbFuncs->open();
            // printEmployeeList hands its table to the callback, so the PDF is written inside it,
            // while that table is in reach.
            registry::printEmployeeList(dm, [&](db::Table& tmp) {
                pages = ui::writeReportPdf(punches::EmployeeListReport(tmp), pdf);
            });
        } else if (kind == QLatin1String("punches")) {
            const punches::PunchReport report(dm,
                                              punches::periodDate(opt[QStringLiteral("--from")]),
                                              punches::periodDate(opt[QStringLiteral("--to")]));
            pages = ui::writeReportPdf(report, pdf);
        } else {
            const punches::AnomalyReport report(
                dm, punches::anomalyJob(opt[QStringLiteral("--from")], opt[QStringLiteral("--to")],
                                        opt.value(QStringLiteral("--code"))));
            pages = ui::writeReportPdf(report, pdf);
        }
        // With --pdf /dev/stdout this line goes to err, so the standard output holds the PDF
        // alone. Only 1 reads "página"; 0 or 2 read "páginas".
        summaryStream(pdf, out, err)
            << "Relatório gravado: " << QDir::toNativeSeparators(pdf) << " (" << pages
            << (pages == 1 ? " página" : " páginas") << ")\n";
        return 0;
    } catch (const worktime::ScheduleError& e) {
        // The operator's input: an unknown employee or company, a reversed
        // period, an employer without a valid CNPJ.
        err << e.text() << "\n";
        return 2;
    } catch (const ui::ReportError& e) {
        err << e.text() << "\n";
        // A failure to build or write the report, like a database error, ends with status 1.
        return 1;
    } catch (const db::DbError& e) {
        err << e.text() << "\n";
        return 1;
    }
}

} // namespace keldo::cli

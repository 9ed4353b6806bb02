/*
 * Builds the punch-report window: two long-form date pickers, an explanatory memo and a report
 * button. The click passes both dates straight to PunchReport and previews the result, showing a
 * ReportError or DbError as an error. The pickers hold real dates, so there is no text to check
 * here.
 */
#include "TfmRelBatid.h"

#include "db/data_module.h"
#include "reports.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::punches {
namespace {

constexpr int kDefaultPeriodDays = 30;

// Creates a date picker with a calendar popup and the long date form; it is shared by the start
// and end fields.
QDateEdit* longDatePicker(QWidget* parent, const char* name, const QDate& day) {
    auto* d = new QDateEdit(day, parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    // The quoted 'de' parts stay literal; weekday and month names follow the widget's locale,
    // which is not set here.
    d->setDisplayFormat(QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"));
    return d;
}

} // namespace

TfmRelBatid::TfmRelBatid(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmRelBatid"));
    setWindowTitle(QStringLiteral("Relatório de batidas"));
    const QDate today = QDate::currentDate();
    // The default period is the thirty days before today through today.
    edIni = longDatePicker(this, "edIni", today.addDays(-kDefaultPeriodDays));
    edfim = longDatePicker(this, "edfim", today);
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("R&elatório"));
    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Retorna"));
    connect(SpeedButton2, &QPushButton::clicked, this, &TfmRelBatid::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::reject);

    auto* help = new QPlainTextEdit(this);
    help->setObjectName(QStringLiteral("Memo1"));
    help->setReadOnly(true);
    help->setStyleSheet(QStringLiteral("background-color: #ffffe1;"));
    // The explicit newlines break the help into short lines, matching the memo's narrow column.
    help->setPlainText(QStringLiteral("Selecione o período para \nimpressão.\n\nOs dados são de "
                                      "apenas \nconferência, não oferecendo \nnenhum cálculo "
                                      "específico.\n\nAs batidas serão exibidas em ordem "
                                      "\ncronológica."));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Início"), this), 0, 0);
    grid->addWidget(edIni, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fim"), this), 1, 0);
    grid->addWidget(edfim, 1, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addWidget(help);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 560);
}

void TfmRelBatid::SpeedButton2Click() {
    try {
        // The temporary PunchReport is built before previewReport runs and lasts until it returns;
        // unlike the anomaly window, no busy cursor is shown while it queries.
        ui::previewReport(this, PunchReport(dm_, edIni->date(), edfim->date()));
    } catch (const ui::ReportError& e) {
        ui::Prompter::current().error(this, e.text());
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
    }
}

} // namespace keldo::punches

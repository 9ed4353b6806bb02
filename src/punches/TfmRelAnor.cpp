/*
 * Builds the anomaly-report window: a start and end moment as masked text, an editable list of
 * anomaly kinds and a report button. On the click, anomalyJob turns the two texts and the chosen
 * kind into a job, AnomalyReport runs it, and the result is previewed. A busy cursor covers only
 * building the report, and a ReportError or DbError is shown as an error.
 */
#include "TfmRelAnor.h"

#include "db/data_module.h"
#include "reports.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace keldo::punches {
namespace {

const char* const kMomentMask = "!99/99/0000 00:00;1;_";

} // namespace

TfmRelAnor::TfmRelAnor(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmRelAnor"));
    setWindowTitle(QStringLiteral("Relatório de Anormalidades"));
    const QDate today = QDate::currentDate();
    edIni = new ui::MaskEdit(QString::fromLatin1(kMomentMask), this);
    edIni->setObjectName(QStringLiteral("edIni"));
    // The defaults come from anomalyDefaultFrom and anomalyDefaultTo applied to today, already as
    // text in the mask's form.
    edIni->setText(anomalyDefaultFrom(today));
    edFim = new ui::MaskEdit(QString::fromLatin1(kMomentMask), this);
    edFim->setObjectName(QStringLiteral("edFim"));
    edFim->setText(anomalyDefaultTo(today));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable, so the operator can type a kind, but NoInsert keeps typed text out of the list;
    // currentText passes on whatever the box then shows.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(anomalyItems());
    // The first kind is preselected, so the box never opens empty.
    ComboBox1->setCurrentIndex(0);
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("R&elatório"));
    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Retorna"));
    connect(SpeedButton2, &QPushButton::clicked, this, &TfmRelAnor::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::reject);

    auto* periodo = new QGroupBox(QStringLiteral("Período"), this);
    auto* p = new QHBoxLayout(periodo);
    p->addWidget(new QLabel(QStringLiteral("De"), periodo));
    p->addWidget(edIni);
    p->addWidget(new QLabel(QStringLiteral("a"), periodo));
    p->addWidget(edFim);
    auto* acoes = new QGroupBox(QStringLiteral("Ações"), this);
    auto* a = new QHBoxLayout(acoes);
    a->addWidget(ComboBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(periodo);
    all->addWidget(acoes);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 440);
}

void TfmRelAnor::SpeedButton2Click() {
    // Held in an optional so it can be reset before the preview or an error message opens, instead
    // of lasting to the end of the function.
    std::optional<ui::BusyCursor> busy(std::in_place, SpeedButton2);
    try {
        // Any throw from anomalyJob or from the report's constructor falls to the catches below,
        // with the cursor still on.
        const AnomalyReport report(
            dm_, anomalyJob(edIni->text(), edFim->text(), ComboBox1->currentText()));
        // The hourglass is for the query; the preview is the operator's.
        busy.reset();
        ui::previewReport(this, report);
    } catch (const ui::ReportError& e) {
        // Each path resets the cursor before showing a dialog, so the operator never answers a
        // message under an hourglass.
        busy.reset();
        ui::Prompter::current().error(this, e.text());
    } catch (const db::DbError& e) {
        busy.reset();
        ui::Prompter::current().error(this, e.text());
    }
}

} // namespace keldo::punches

/*
 * Builds the time-card window: an employee field filled through pickEmployee, a start and end date
 * as masked text, and a report button. matricula_ is the only state the handlers share: the picker
 * sets it and a double click on the field clears it. "&Relatório" packs matricula_ and the two raw
 * date texts into a TimeCardJob, builds the TimeCardReport from it and previews it. A ReportError
 * or DbError from either step is shown as an error.
 */
#include "TfmPontos.h"

#include "db/data_module.h"
#include "registry/TfmListaUser.h"
#include "time_card.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::punches {
namespace {

// The default period is the thirty days before today through today.
constexpr int kDefaultPeriodDays = 30;
const char* const kDateMask = "!90/90/0000;1;_";

} // namespace

TfmPontos::TfmPontos(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmPontos"));
    setWindowTitle(QStringLiteral("Cartão de ponto"));

    edFuncionario = new QLineEdit(this);
    edFuncionario->setObjectName(QStringLiteral("edFuncionario"));
    edFuncionario->setReadOnly(true);
    edFuncionario->setToolTip(QStringLiteral("Duplo clique para limpar o campo"));
    // Lets eventFilter catch a double click on this read-only field and clear the employee.
    edFuncionario->installEventFilter(this);
    Button1 = ui::button(this, "Button1", QStringLiteral("..."));

    const QDate today = QDate::currentDate();
    edInicio = new ui::MaskEdit(QString::fromLatin1(kDateMask), this);
    edInicio->setObjectName(QStringLiteral("edInicio"));
    edInicio->setText(today.addDays(-kDefaultPeriodDays).toString(QStringLiteral("dd/MM/yyyy")));
    edFim = new ui::MaskEdit(QString::fromLatin1(kDateMask), this);
    edFim->setObjectName(QStringLiteral("edFim"));
    edFim->setText(today.toString(QStringLiteral("dd/MM/yyyy")));

    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Relatório"));
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("&Sair"));
    connect(Button1, &QPushButton::clicked, this, &TfmPontos::Button1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmPontos::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* colaborador = new QGroupBox(QStringLiteral("Colaborador"), this);
    auto* c = new QHBoxLayout(colaborador);
    c->addWidget(edFuncionario, 1);
    c->addWidget(Button1);
    auto* periodo = new QGroupBox(QStringLiteral("Período"), this);
    auto* p = new QHBoxLayout(periodo);
    p->addWidget(new QLabel(QStringLiteral("Início:"), periodo));
    p->addWidget(edInicio);
    p->addWidget(new QLabel(QStringLiteral("Fim:"), periodo));
    p->addWidget(edFim);
    p->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* all = new QVBoxLayout(this);
    all->addWidget(colaborador);
    all->addWidget(periodo);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 420);
}

bool TfmPontos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edFuncionario && event->type() == QEvent::MouseButtonDblClick) {
        // Clears matricula_ as well as the text, so the next report covers every employee rather
        // than the one last shown.
        matricula_.clear();
        edFuncionario->clear();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

// A cancelled pick returns early and keeps the employee chosen before.
void TfmPontos::Button1Click() {
    const std::optional<registry::PickedEmployee> picked = registry::pickEmployee(dm_, this);
    if (!picked)
        return;
    matricula_ = picked->matricula;
    edFuncionario->setText(picked->nome);
}

void TfmPontos::SpeedButton1Click() {
    try {
        TimeCardJob job;
        job.matricula = matricula_;
        // The dates go as typed text; checking and parsing them is left to TimeCardReport, whose
        // failures arrive as the errors caught below.
        job.fromText = edInicio->text();
        job.toText = edFim->text();
        // Built before the preview opens, so a query or period error is caught here before any
        // preview window exists.
        const TimeCardReport report(dm_, job);
        ui::previewReport(this, report);
    } catch (const ui::ReportError& e) {
        ui::Prompter::current().error(this, e.text());
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
    }
}

} // namespace keldo::punches

/*
 * Shows and saves the time statement of one employee, or of every employee of one company, over a
 * period. The company combo is filled from the empresa table. Picking an employee moves the combo
 * to that employee's company and locks it, and a double click on the name undoes both. Both
 * buttons go through withStatement. It turns the fields into a StatementJob with jobOfFields,
 * builds the TimeStatement under a busy cursor, and hands it to the preview or to the PDF writer.
 */
#include "TfmEspelho.h"

#include "db/data_module.h"
#include "db/database.h"
#include "punches/period_fields.h"
#include "punches/punch_maintenance.h"
#include "registry/TfmListaUser.h"
#include "ui/edit_mask.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace keldo::worktime {
namespace {

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TfmEspelho::TfmEspelho(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmEspelho"));
    setWindowTitle(QString::fromUtf8(kStatementTitle));

    edFuncionario = new QLineEdit(this);
    edFuncionario->setObjectName(QStringLiteral("edFuncionario"));
    edFuncionario->setReadOnly(true);
    edFuncionario->setPlaceholderText(QStringLiteral("Todos os colaboradores da empresa"));
    edFuncionario->setToolTip(QStringLiteral("Duplo clique para limpar o campo"));
    edFuncionario->installEventFilter(this);
    Button1 = ui::button(this, "Button1", QStringLiteral("..."));

    cbEmpresa = new QComboBox(this);
    cbEmpresa->setObjectName(QStringLiteral("cbEmpresa"));
    cbEmpresa->setToolTip(QStringLiteral("O empregador do espelho; sem colaborador escolhido, "
                                         "todos os colaboradores desta empresa"));
    // Each item shows "codigo - nome" and keeps codigo as its data, which jobOfFields reads back
    // with currentData. A query error found after the loop is raised, so tellingErrors reports it
    // instead of leaving a half-filled list.
    ui::tellingErrors(this, [&] {
        QSqlQuery q = dm_.database().exec(
            QStringLiteral("select codigo, nome from empresa order by codigo"), {});
        while (q.next())
            cbEmpresa->addItem(
                QStringLiteral("%1 - %2").arg(q.value(0).toString(), q.value(1).toString()),
                q.value(0).toInt());
        if (q.lastError().isValid())
            dm_.database().raise(q.lastError());
    });

    // The previous month: the statement is signed once the month is over.
    const QDate first = QDate::currentDate().addMonths(-1);
    edInicio = new ui::MaskEdit(QString::fromLatin1(punches::kPeriodDateMask), this);
    edInicio->setObjectName(QStringLiteral("edInicio"));
    // The year comes from first, not from today. Called in January, addMonths(-1) lands in
    // December of the year before, and the start becomes the 1st of that December.
    edInicio->setText(dateText(QDate(first.year(), first.month(), 1)));
    edFim = new ui::MaskEdit(QString::fromLatin1(punches::kPeriodDateMask), this);
    edFim->setObjectName(QStringLiteral("edFim"));
    // daysInMonth gives the last day of that month, so February ends on the 28th or the 29th as
    // the year requires.
    edFim->setText(dateText(QDate(first.year(), first.month(), first.daysInMonth())));

    btVisualizar = ui::button(this, "btVisualizar", QStringLiteral("&Visualizar"),
                              QStringLiteral("Mostra o espelho de ponto para imprimir"));
    btVisualizar->setDefault(true);
    btPdf = ui::button(this, "btPdf", QStringLiteral("Salvar em &PDF..."),
                       QStringLiteral("Grava o espelho de ponto num arquivo PDF"));
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("&Sair"));
    connect(Button1, &QPushButton::clicked, this, &TfmEspelho::Button1Click);
    connect(btVisualizar, &QPushButton::clicked, this, &TfmEspelho::VisualizarClick);
    connect(btPdf, &QPushButton::clicked, this, &TfmEspelho::SalvarClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* colaborador = new QGroupBox(QStringLiteral("Colaborador"), this);
    auto* c = new QHBoxLayout(colaborador);
    c->addWidget(edFuncionario, 1);
    c->addWidget(Button1);
    auto* empresa = new QGroupBox(QStringLiteral("Empresa"), this);
    auto* e = new QHBoxLayout(empresa);
    e->addWidget(cbEmpresa, 1);
    auto* periodo = new QGroupBox(QStringLiteral("Período"), this);
    auto* p = new QHBoxLayout(periodo);
    p->addWidget(new QLabel(QStringLiteral("Início:"), periodo));
    p->addWidget(edInicio);
    p->addWidget(new QLabel(QStringLiteral("Fim:"), periodo));
    p->addWidget(edFim);
    p->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btVisualizar);
    buttons->addWidget(btPdf);
    buttons->addWidget(SpeedButton2);
    auto* all = new QVBoxLayout(this);
    all->addWidget(colaborador);
    all->addWidget(empresa);
    all->addWidget(periodo);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 460, 0);
}

bool TfmEspelho::eventFilter(QObject* watched, QEvent* event) {
    // The double click is consumed here, so the read-only field never handles it itself.
    if (watched == edFuncionario && event->type() == QEvent::MouseButtonDblClick) {
        clearEmployee();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

void TfmEspelho::clearEmployee() {
    matricula_.clear();
    edFuncionario->clear();
    // Button1Click locked the combo; with nobody chosen the company is the only scope left, so it
    // must be editable again.
    cbEmpresa->setEnabled(true);
}

void TfmEspelho::Button1Click() {
    const std::optional<registry::PickedEmployee> picked = registry::pickEmployee(dm_, this);
    if (!picked)
        return;
    matricula_ = picked->matricula;
    edFuncionario->setText(picked->nome);
    // The employee's own company is the employer; the list only shows it.
    ui::tellingErrors(this, [&] {
        const QVariant company = dm_.database().scalar(
            QStringLiteral("select empresa from funciona where matricula = ?"), {matricula_});
        // findData gives -1 when the employee's company is not in the combo, and a null empresa
        // also gives -1. Either way the combo shows nothing, which does no harm because
        // jobOfFields does not read the company while matricula_ is set.
        cbEmpresa->setCurrentIndex(company.isNull() ? -1 : cbEmpresa->findData(company.toInt()));
    });
    // Locked so the company shown cannot disagree with the chosen employee.
    cbEmpresa->setEnabled(false);
}

std::optional<StatementJob> TfmEspelho::jobOfFields() {
    ui::Prompter& prompter = ui::Prompter::current();
    const std::optional<punches::TypedPeriod> typed =
        punches::typedPeriod(this, edInicio->text(), edFim->text());
    if (!typed)
        return std::nullopt;
    StatementJob job;
    job.matricula = matricula_;
    job.from = typed->from;
    job.to = typed->to;
    // Only the company-wide statement needs job.company. With an employee chosen it keeps
    // StatementJob's own default.
    if (matricula_.isEmpty()) {
        if (cbEmpresa->currentIndex() < 0) {
            prompter.error(this, QStringLiteral("Escolha o colaborador ou a empresa."));
            return std::nullopt;
        }
        job.company = cbEmpresa->currentData().toInt();
    }
    return job;
}

template <class F> void TfmEspelho::withStatement(QPushButton* button, F&& use) {
    const std::optional<StatementJob> job = jobOfFields();
    if (!job)
        return;
    ui::BusyCursor busy(button);
    ui::tellingErrors(this, [&] {
        try {
            const TimeStatement statement(dm_.database(), *job);
            // Released before use, because use opens the preview or a file dialog, which should
            // show the normal cursor.
            busy.release();
            use(statement, *job);
        } catch (const ScheduleError& e) {
            // Refusals such as ScheduleError or ReportError are told here as a message. Other
            // exceptions go on to tellingErrors.
            busy.release();
            ui::Prompter::current().error(this, e.text());
        } catch (const ui::ReportError& e) {
            busy.release();
            ui::Prompter::current().error(this, e.text());
        }
    });
}

void TfmEspelho::VisualizarClick() {
    withStatement(btVisualizar, [&](const TimeStatement& statement, const StatementJob&) {
        ui::previewReport(this, statement);
    });
}

void TfmEspelho::SalvarClick() {
    withStatement(btPdf, [&](const TimeStatement& statement, const StatementJob& job) {
        // *job.company is set whenever matricula is empty, since jobOfFields refuses that case
        // without a company. Employee "123" gives "espelho-123-" followed by the year and month of
        // the start, and company 4 gives "espelho-empresa-4-" the same way.
        const QString whom = job.matricula.isEmpty()
                                 ? QStringLiteral("empresa-%1").arg(*job.company)
                                 : job.matricula;
        const QString suggested =
            QDir::home().filePath(QStringLiteral("espelho-%1-%2.pdf")
                                      .arg(whom, job.from.toString(QStringLiteral("yyyy-MM"))));
        const QString file = ui::Prompter::current().saveFile(
            this, QStringLiteral("Salvar espelho de ponto"), suggested,
            QStringLiteral("Documentos PDF (*.pdf *.PDF)"), QStringLiteral("pdf"));
        // An empty name means the operator cancelled the save dialog, so nothing is written.
        if (file.isEmpty())
            return;
        const int pages = ui::writeReportPdf(statement, file);
        // The count comes from writeReportPdf: 1 reads "1 página", and 3 reads "3 páginas".
        ui::Prompter::current().information(
            this, QStringLiteral("Espelho de ponto gravado em %1 (%2).")
                      .arg(QDir::toNativeSeparators(file),
                           pages == 1 ? QStringLiteral("1 página")
                                      : QStringLiteral("%1 páginas").arg(pages)));
    });
}

} // namespace keldo::worktime

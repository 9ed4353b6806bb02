/*
 * Builds the payroll export dialog. The period pickers default to the previous month, and there is
 * a company list and a choice of fixed-position or CSV file. One button exports, and another opens
 * the payroll events window. A click builds a PayrollJob from the widgets and has checkPayrollJob
 * vet it. It then asks for a file whose filter follows the preset, runs exportPayroll with a
 * per-employee progress callback, and shows payrollFinishedText. Exchange and database errors from
 * any step end in one error message.
 */
#include "TfmExportaFolha.h"

#include "db/data_module.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace keldo::exchange {
namespace {

// Save-dialog filters: fixed positions go to .txt names and CSV to .csv names.
const char* kFixedFilter = "Arquivos texto (*.TXT)|*.txt|Todos os arquivos|*.*";
const char* kCsvFilter = "Arquivos CSV (*.CSV)|*.csv|Todos os arquivos|*.*";

} // namespace

TfmExportaFolha::TfmExportaFolha(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmExportaFolha"));
    setWindowTitle(QStringLiteral("Exportação para a folha"));

    // A payroll is closed month by month: the month before this one.
    const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Run on any day of March, the start is 1 February and the end is the day before 1 March, 28
    // or 29 February. By the end picker's hint, February is then the competence.
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1", thisMonth.addMonths(-1),
                                     "Primeiro dia do período da folha");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2", thisMonth.addDays(-1),
                                     "Último dia do período da folha; o seu mês é a competência");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Picked from the list only: a mistyped name must not export every company.
    ComboBox1->addItems(companyChoices(dm_));
    ComboBox1->setToolTip(QStringLiteral("Selecione a empresa para exportação para a folha"));

    RadioButton1 = new QRadioButton(QStringLiteral("Posições fixas (matrícula 5, competência 6, "
                                                   "evento 3, horas 3, minutos 2)"),
                                    this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // Fixed positions is the default. Both radios share this parent, so Qt's auto-exclusivity
    // keeps only one of them checked at a time.
    RadioButton1->setChecked(true);
    RadioButton2 =
        new QRadioButton(QStringLiteral("CSV (matricula;competencia;evento;horas)"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));

    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Exportar"),
                              QStringLiteral("Cria o arquivo da folha referente ao período "
                                             "escolhido"));
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("Eventos da &folha"),
                              QStringLiteral("Códigos de evento de cada figura das horas"));
    SpeedButton5 = ui::button(this, "SpeedButton5", QStringLiteral("&Retorna"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmExportaFolha::SpeedButton1Click);
    // Nothing in this dialog is refreshed after the events window, since it shows none of the
    // event codes.
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { ui::openWindow(QString::fromLatin1(ui::kTfmEventosFolha), this, dm_); });
    connect(SpeedButton5, &QPushButton::clicked, this, &QDialog::reject);

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Período de"), this));
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("a"), this));
    period->addWidget(DateTimePicker2);
    period->addStretch();

    auto* filtro = new QGroupBox(QStringLiteral("Filtro"), this);
    filtro->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(filtro);
    grid->addWidget(new QLabel(QStringLiteral("Empresa"), filtro), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->setColumnStretch(1, 1);

    auto* formato = new QGroupBox(QStringLiteral("Formato do arquivo"), this);
    formato->setObjectName(QStringLiteral("GroupBox2"));
    auto* presets = new QVBoxLayout(formato);
    presets->addWidget(RadioButton1);
    presets->addWidget(RadioButton2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(SpeedButton2);
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(SpeedButton5);

    auto* all = new QVBoxLayout(this);
    all->addLayout(period);
    all->addWidget(filtro);
    all->addWidget(formato);
    all->addStretch();
    all->addLayout(bottom);
    finishLayout(ui::Placement::Designed, 560);
}

PayrollPreset TfmExportaFolha::preset() const {
    // Only RadioButton2 is tested: any state other than CSV checked maps to Fixed.
    return RadioButton2->isChecked() ? PayrollPreset::Csv : PayrollPreset::Fixed;
}

void TfmExportaFolha::SpeedButton1Click() {
    ui::Prompter& prompter = ui::Prompter::current();
    try {
        PayrollJob job;
        job.from = DateTimePicker1->date();
        job.to = DateTimePicker2->date();
        // The optional from companyCodeByName is stored as it is. An unmatched name is not refused
        // here, unlike the AEJ dialog's empty check.
        job.company = companyCodeByName(dm_, ComboBox1->currentText());
        job.preset = preset();
        // A period or a company that cannot be exported is told before the
        // operator picks a file.
        checkPayrollJob(dm_, job);
        // The filter follows the chosen preset, so a CSV export offers .csv names.
        const char* filter = job.preset == PayrollPreset::Fixed ? kFixedFilter : kCsvFilter;
        job.fileName = prompter.saveFile(this, {}, {}, ui::dialogFilter(QString::fromUtf8(filter)));
        if (job.fileName.isEmpty())
            return;
        ui::BusyCursor busy(SpeedButton1);
        ui::ProgressDisplay progress(Label5, ProgressBar1);
        progress.start();
        // The callback refers to progress by reference. progress lives to the end of the try
        // block, so it outlasts exportPayroll.
        job.progress = [&](int done, int employees) { progress.show(done, employees); };
        const PayrollResult r = exportPayroll(dm_, job);
        progress.finish();
        // Released before the information box, so the busy state ends before the operator reads
        // the result.
        busy.release();
        prompter.information(this, payrollFinishedText(r));
    } catch (const ExchangeError& e) {
        prompter.error(this, e.text());
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
    }
}

} // namespace keldo::exchange

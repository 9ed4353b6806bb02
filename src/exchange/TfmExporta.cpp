/*
 * Builds the punch export dialog: a period, company and employee filters, a progress line, and a
 * run of exportPunches for the choice. Both filter lists come from the database once, in the
 * constructor. The export mode is read from the configuration at each click, and chooseFile offers
 * the file filter that matches that mode. In Layout mode with no body mask, the export is refused
 * and the layout window may be opened instead. Database and exchange errors thrown anywhere in the
 * click end in one error message.
 */
#include "TfmExporta.h"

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
#include <QVBoxLayout>

namespace keldo::exchange {
namespace {

// The start picker defaults to today minus 30 days and the end picker to today. On the 31st of a
// month the period therefore runs from the 1st, 31 days counted inclusively.
constexpr int kDefaultPeriodDays = 30;

const char* kTextFilter = "Arquivos texto (*.TXT)|*.txt|Todos os arquivos|*.*";
const char* kPtoFilter = "Arquivos Corvaldi (*.PTO)|*.PTO|Todos os arquivos|*.*";

// Shared builder for the company and employee lists; each starts with its first item selected.
QComboBox* filterList(QWidget* parent, const char* name, const QStringList& items,
                      const char* hint) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // Typed text filters; it does not become an item of the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(0);
    c->setToolTip(QString::fromUtf8(hint));
    return c;
}

} // namespace

TfmExporta::TfmExporta(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmExporta"));
    setWindowTitle(QStringLiteral("Exportação de pontos"));

    const QDate today = QDate::currentDate();
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1", today.addDays(-kDefaultPeriodDays),
                                     "Período inicial para exportação de pontos");
    DateTimePicker2 =
        ui::datePicker(this, "DateTimePicker2", today, "Periodo final para exportação de pontos");
    ComboBox1 = filterList(this, "ComboBox1", companyChoices(dm_),
                           "Selecione a empresa para exportação de pontos ");
    ComboBox2 = filterList(this, "ComboBox2", employeeChoices(dm_),
                           "Selecione o colaborador para exportção de pontos");

    SpeedButton1 = new QPushButton(QStringLiteral("&Exportar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(
        QStringLiteral("Cria o arquivo de saida referente ao periodo escolhido"));
    SpeedButton1->setAutoDefault(false);
    SpeedButton5 = ui::button(this, "SpeedButton5", QStringLiteral("&Retorna"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmExporta::SpeedButton1Click);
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
    grid->addWidget(new QLabel(QStringLiteral("Colaborador"), filtro), 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(SpeedButton5);

    auto* all = new QVBoxLayout(this);
    all->addLayout(period);
    all->addWidget(filtro);
    all->addStretch();
    all->addLayout(bottom);
    finishLayout(ui::Placement::Designed, 520);
}

QString TfmExporta::chooseFile(ExportMode mode) {
    // Layout mode writes text files; every other mode offers the .PTO filter.
    const char* filter = mode == ExportMode::Layout ? kTextFilter : kPtoFilter;
    return ui::Prompter::current().saveFile(this, {}, {},
                                            ui::dialogFilter(QString::fromUtf8(filter)));
}

void TfmExporta::SpeedButton1Click() {
    ui::Prompter& prompter = ui::Prompter::current();
    try {
        const ExportMode mode = configuredExportMode(dm_);
        // Without a body mask, a Layout export is not attempted. Whether or not the operator opens
        // the layout window, the click returns, and Exportar must be pressed again.
        if (mode == ExportMode::Layout && !bodyMaskDefined(dm_)) {
            if (prompter.confirm(
                    this, QString::fromUtf8(kNoBodyMaskText) + QStringLiteral("\rDefinir agora?"),
                    ui::Buttons::YesNo) == ui::Answer::Yes)
                ui::openWindow(QString::fromLatin1(ui::kTfmLayOutAr), this, dm_);
            return;
        }
        PunchExportJob job;
        job.mode = mode;
        job.from = DateTimePicker1->date();
        job.to = DateTimePicker2->date();
        // The combo texts, typed or picked, are resolved before the save dialog, so anything
        // resolveExportFilters throws is reported before a file is chosen.
        job.filters = resolveExportFilters(dm_, ComboBox1->currentText(), ComboBox2->currentText());
        job.fileName = chooseFile(mode);
        if (job.fileName.isEmpty())
            return;
        ui::BusyCursor busy(SpeedButton1);
        ui::ProgressDisplay progress(Label5, ProgressBar1);
        progress.start();
        // The callback captures progress by reference. progress lives to the end of the try block,
        // so it outlasts the exportPunches call that receives the callback.
        job.progress = [&](qint64 exported, qint64 rows) { progress.show(exported, rows); };
        const PunchExportResult r = exportPunches(dm_, job);
        progress.finish();
        // Released before the information box, so the busy state ends before the operator reads
        // the exported count.
        busy.release();
        prompter.information(this, exportFinishedText(r.exported));
    } catch (const ExchangeError& e) {
        prompter.error(this, e.text());
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
    }
}

} // namespace keldo::exchange

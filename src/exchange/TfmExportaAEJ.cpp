/*
 * Builds the AEJ export dialog: period pickers, a single employer choice, two labels describing
 * the current AEJ settings, and buttons to export and to open the configuration window. The
 * settings are read afresh each time from the session's INI handle, or from KELDO32.INI when there
 * is none. They are read both to fill the labels and to build each job. A click validates the
 * company and the job before asking for the file name. It then runs exportAej with a per-employee
 * progress callback and shows the summary lines. Exchange and database errors from any step become
 * one error message.
 */
#include "TfmExportaAEJ.h"

#include "db/data_module.h"
#include "platform/ini_file.h"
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

const char* kFilter = "Arquivos texto (*.TXT)|*.txt|Todos os arquivos|*.*";

// Maps the configured REP type to its label: 1 gives REP-C and 2 gives REP-A. Any other value, 0
// or 3 alike, gives REP-P.
const char* repKind(int tipo) {
    switch (tipo) {
    case 1:
        return "REP-C";
    case 2:
        return "REP-A";
    default:
        return "REP-P";
    }
}

} // namespace

TfmExportaAEJ::TfmExportaAEJ(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmExportaAEJ"));
    setWindowTitle(QString::fromUtf8("Exportar AEJ - Arquivo Eletrônico de Jornada"));

    // The file goes with a closed month: the month before this one.
    const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Run on any day of March, thisMonth is 1 March. The period then defaults to 1 February
    // through the day before 1 March, that is 28 or 29 February.
    DateTimePicker1 =
        ui::datePicker(this, "DateTimePicker1", thisMonth.addMonths(-1), "Primeiro dia do período");
    DateTimePicker2 =
        ui::datePicker(this, "DateTimePicker2", thisMonth.addDays(-1), "Último dia do período");
    // Not editable, so only a company from the list can be chosen.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // One employer per file: every company but "Todas".
    ComboBox1->addItems(companyChoices(dm_).mid(1));
    ComboBox1->setToolTip(QString::fromUtf8("Empresa (empregador) do arquivo"));
    lbRep = new QLabel(this);
    lbRep->setObjectName(QStringLiteral("lbRep"));
    lbRep->setWordWrap(true);
    lbAssinatura = new QLabel(this);
    lbAssinatura->setObjectName(QStringLiteral("lbAssinatura"));
    lbAssinatura->setWordWrap(true);

    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Exportar"),
                              QString::fromUtf8("Cria o AEJ da empresa no período escolhido"));
    SpeedButton2 = ui::button(this, "SpeedButton2", QString::fromUtf8("&Configurações"),
                              QString::fromUtf8("REP do coletor, desenvolvedor e certificado"));
    SpeedButton5 = ui::button(this, "SpeedButton5", QStringLiteral("&Retorna"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmExportaAEJ::SpeedButton1Click);
    // The labels are re-read once openWindow returns, so they reflect the INI as it stands after
    // the configuration window.
    connect(SpeedButton2, &QPushButton::clicked, this, [this] {
        ui::openWindow(QString::fromLatin1(ui::kTfmConfig), this, dm_);
        showSettings();
    });
    connect(SpeedButton5, &QPushButton::clicked, this, &QDialog::reject);

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QString::fromUtf8("Período de"), this));
    period->addWidget(DateTimePicker1);
    period->addWidget(new QLabel(QStringLiteral("a"), this));
    period->addWidget(DateTimePicker2);
    period->addStretch();

    auto* empregador = new QGroupBox(QStringLiteral("Empregador"), this);
    empregador->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(empregador);
    grid->addWidget(new QLabel(QStringLiteral("Empresa"), empregador), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->setColumnStretch(1, 1);

    auto* config = new QGroupBox(QString::fromUtf8("Configuração"), this);
    config->setObjectName(QStringLiteral("GroupBox2"));
    auto* lines = new QVBoxLayout(config);
    lines->addWidget(lbRep);
    lines->addWidget(lbAssinatura);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(SpeedButton2);
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(SpeedButton5);

    auto* all = new QVBoxLayout(this);
    all->addLayout(period);
    all->addWidget(empregador);
    all->addWidget(config);
    all->addStretch();
    all->addLayout(bottom);
    // The labels are filled here first and again after each visit to the configuration window.
    showSettings();
    finishLayout(ui::Placement::Designed, 560);
}

devices::AejSettings TfmExportaAEJ::settings() const {
    if (const platform::IniFile* ini = dm_.session().ini.get())
        return devices::readAejSettings(*ini);
    // A session whose start-up stopped before the INI handle.
    return devices::readAejSettings(platform::IniFile("KELDO32.INI"));
}

void TfmExportaAEJ::showSettings() {
    const devices::AejSettings s = settings();
    // The label text depends on repConfigured. With a REP, the type comes from repKind and the
    // number from the settings; without one, the label warns about source T.
    lbRep->setText(s.repConfigured()
                       ? QString::fromUtf8("Marcações do coletor: %1 número %2.")
                             .arg(QString::fromLatin1(repKind(s.tipoRep)), s.numeroRep)
                       : QString::fromUtf8("REP do coletor não configurado: as suas marcações vão "
                                           "com a fonte \"T\" (outras)."));
    lbAssinatura->setText(s.signs() ? QString::fromUtf8("Assinado com o certificado %1 (.p7s ao "
                                                        "lado do arquivo).")
                                          .arg(s.certificado)
                                    : QString::fromUtf8("Sem certificado: o arquivo não será "
                                                        "assinado."));
}

void TfmExportaAEJ::SpeedButton1Click() {
    ui::Prompter& prompter = ui::Prompter::current();
    try {
        AejJob job;
        job.from = DateTimePicker1->date();
        job.to = DateTimePicker2->date();
        // A company name with no match gives no code, and the click stops with a message before
        // the settings or the file are touched.
        const std::optional<int> company = companyCodeByName(dm_, ComboBox1->currentText());
        if (!company) {
            prompter.error(this, QString::fromUtf8("Selecione a empresa!"));
            return;
        }
        job.company = *company;
        // The settings are read again at click time instead of being taken from what the labels
        // show.
        job.settings = settings();
        // What cannot be exported is told before the operator picks a file.
        checkAejJob(dm_, job);
        job.fileName =
            prompter.saveFile(this, {}, {}, ui::dialogFilter(QString::fromUtf8(kFilter)));
        if (job.fileName.isEmpty())
            return;
        // The chosen name passes through withDefaultExtension with .txt before the export uses it.
        job.fileName = withDefaultExtension(job.fileName, QStringLiteral(".txt"));
        ui::BusyCursor busy(SpeedButton1);
        ui::ProgressDisplay progress(Label5, ProgressBar1);
        progress.start();
        job.progress = [&](int done, int employees) { progress.show(done, employees); };
        const AejResult r = exportAej(dm_, job);
        progress.finish();
        busy.release();
        // Each summary line becomes its own line in the box, joined by carriage returns.
        prompter.information(this, aejSummary(r).join(QLatin1Char('\r')));
    } catch (const ExchangeError& e) {
        prompter.error(this, e.text());
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
    }
}

} // namespace keldo::exchange

/*
 * Builds the AFD import dialog: an import button with a simulate box, a progress line, a read-only
 * summary and a grid of rejected lines. ImportarClick asks for one or more files. importFiles then
 * imports them one by one into the database, each with its own progress display and a dry-run flag
 * taken from the box. Each file's outcome goes through showResult, which sends rejected lines to
 * the grid and the rest of the report to the summary. Format and exchange errors are noted in the
 * summary and the next file follows; a database error stops the whole run.
 */
#include "TfmImportaAFD.h"

#include "db/data_module.h"
#include "exchange_common.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace keldo::exchange {
namespace {

constexpr const char* kAfdFilter = "Arquivos AFD (*.txt)|*.txt|Todos os arquivos (*.*)|*.*";

} // namespace

TfmImportaAFD::TfmImportaAFD(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmImportaAFD"));
    setWindowTitle(QStringLiteral("Importar AFD"));

    btImportar = ui::button(this, "btImportar", QStringLiteral("&Importar..."),
                            QStringLiteral("Escolhe os arquivos AFD e importa as marcações"));
    btImportar->setDefault(true);
    connect(btImportar, &QPushButton::clicked, this, &TfmImportaAFD::ImportarClick);
    cbSimular = new QCheckBox(QStringLiteral("Somente simular (nada é gravado)"), this);
    cbSimular->setObjectName(QStringLiteral("cbSimular"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    auto* top = new QHBoxLayout;
    top->addWidget(btImportar);
    top->addWidget(cbSimular);
    top->addStretch();
    top->addWidget(Label5);
    top->addWidget(ProgressBar1);

    auto* summary = new QGroupBox(QStringLiteral("Resumo"), this);
    summary->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(summary);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Sized for about 110 average characters by 9 lines, since report lines do not wrap.
    Memo1->setMinimumSize(Memo1->fontMetrics().averageCharWidth() * 110,
                          Memo1->fontMetrics().height() * 9);
    (new QVBoxLayout(summary))->addWidget(Memo1);

    auto* rejected = new QGroupBox(QStringLiteral("Linhas rejeitadas"), this);
    rejected->setObjectName(QStringLiteral("GroupBox2"));
    // Six columns, matching the six cells showResult fills for each rejected line.
    gdRejeitadas = new QTableWidget(0, 6, rejected);
    gdRejeitadas->setObjectName(QStringLiteral("gdRejeitadas"));
    gdRejeitadas->setHorizontalHeaderLabels({QStringLiteral("Arquivo"), QStringLiteral("Linha"),
                                             QStringLiteral("NSR"), QStringLiteral("Tipo"),
                                             QStringLiteral("Motivo"), QStringLiteral("Detalhe")});
    gdRejeitadas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gdRejeitadas->setSelectionBehavior(QAbstractItemView::SelectRows);
    gdRejeitadas->verticalHeader()->hide();
    gdRejeitadas->horizontalHeader()->setStretchLastSection(true);
    gdRejeitadas->setMinimumHeight(Memo1->fontMetrics().height() * 12);
    (new QVBoxLayout(rejected))->addWidget(gdRejeitadas);

    btRetornar = ui::button(this, "btRetornar", QStringLiteral("&Retornar"));
    connect(btRetornar, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btRetornar);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(summary);
    all->addWidget(rejected);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);
}

void TfmImportaAFD::ImportarClick() {
    const QStringList files = ui::Prompter::current().openFiles(
        this, QStringLiteral("Selecione os arquivos AFD"), QString(),
        ui::dialogFilter(QString::fromLatin1(kAfdFilter)));
    // A cancelled dialog returns no files, so the previous results stay on screen.
    if (!files.isEmpty())
        importFiles(files);
}

void TfmImportaAFD::importFiles(const QStringList& files) {
    // Both views are cleared once per run, not per file, so the results of all files chosen
    // together accumulate.
    Memo1->clear();
    gdRejeitadas->setRowCount(0);
    ui::BusyCursor busy(btImportar);
    for (const QString& f : files) {
        // A new display per file; its label text puts the file's name ahead of the two counts, so
        // each file's progress can be told apart.
        ui::ProgressDisplay progress(Label5, ProgressBar1, ui::kRepaintIntervalMs,
                                     QFileInfo(f).fileName() + QStringLiteral(" %1/%2"));
        progress.start();
        AfdImportJob job;
        job.fileName = f;
        // The dry-run flag is taken from the box for each file as its job is built.
        job.dryRun = cbSimular->isChecked();
        job.progress = [&](qint64 done, qint64 total) { progress.show(done, total); };
        try {
            const AfdImportResult r = importAfd(dm_.database(), job);
            progress.finish();
            showResult(r);
        } catch (const AfdFormatError& e) {
            Memo1->appendPlainText(QStringLiteral("Arquivo: %1\nNão é um AFD: %2; nada foi "
                                                  "gravado.\n")
                                       .arg(f, e.text()));
        } catch (const ExchangeError& e) {
            Memo1->appendPlainText(e.text() + QLatin1Char('\n'));
        } catch (const db::DbError& e) {
            busy.release();
            ui::Prompter::current().error(this, e.text());
            return;
        }
    }
    // Reached only when the loop ran through every file; the database-error return leaves the
    // label as it was.
    Label5->clear();
}

void TfmImportaAFD::showResult(const AfdImportResult& r) {
    for (const QString& line : afdReportLines(r))
        if (!line.startsWith(QStringLiteral("Rejeitada: ")))
            Memo1->appendPlainText(line);
    Memo1->appendPlainText(QString());
    const QString name = QFileInfo(r.fileName).fileName();
    for (const AfdRejectedLine& l : r.rejectedLines) {
        const int row = gdRejeitadas->rowCount();
        gdRejeitadas->insertRow(row);
        const QStringList cells = {
            name,
            QString::number(l.line),
            l.nsr >= 0 ? QStringLiteral("%1").arg(l.nsr, 9, 10, QLatin1Char('0')) : QString(),
            l.type > 0 ? QString::number(l.type) : QString(),
            rejectionText(l.reason),
            l.detail};
        for (int c = 0; c < cells.size(); ++c)
            gdRejeitadas->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Column widths are refitted after every file, since rows from several files accumulate in the
    // grid.
    gdRejeitadas->resizeColumnsToContents();
}

} // namespace keldo::exchange

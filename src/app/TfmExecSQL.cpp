/*
 * A support dialog that runs the text typed in Memo1 through db::runSupportConsole on the data
 * module's qySQL query and reports the outcome. When the statement returns rows, they are copied
 * into a QStandardItemModel and shown read-only in DBGrid1; otherwise the grid is hidden. A
 * DbError is reported through the Prompter and leaves the previous results untouched.
 */
#include "TfmExecSQL.h"

#include "db/data_module.h"
#include "db/support_console.h"
#include "ui/prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace keldo::app {

TfmExecSQL::TfmExecSQL(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmExecSQL"));
    setWindowTitle(QStringLiteral("Suporte Corvaldi"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(QFont(QStringLiteral("monospace")));
    rows_ = new QStandardItemModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(rows_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    // The grid stays hidden until a statement returns rows.
    DBGrid1->hide();
    auto* run = ui::button(this, "Button1", QStringLiteral("Executar"));
    auto* close = ui::button(this, "Button2", QStringLiteral("Fechar"));
    connect(run, &QPushButton::clicked, this, &TfmExecSQL::Button1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(close);
    auto* all = new QVBoxLayout(this);
    all->addWidget(Memo1, 1);
    all->addWidget(DBGrid1, 2);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 640, 480);
}

void TfmExecSQL::Button1Click() {
    db::SupportResult result;
    try {
        result = db::runSupportConsole(*dm_.qySQL, Memo1->toPlainText());
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
        // Returning before rows_->clear() keeps the last successful result visible after an error.
        return;
    }
    // clear() drops the header labels as well as the rows, so each result sets its own columns.
    rows_->clear();
    DBGrid1->setVisible(result.returnsRows);
    QString done = QString::fromUtf8(kDoneText);
    if (result.returnsRows) {
        rows_->setHorizontalHeaderLabels(result.columns);
        // Each result row becomes one model row, with one item per value in the display role.
        for (const QVariantList& values : result.rows) {
            QList<QStandardItem*> line;
            for (const QVariant& v : values) {
                auto* item = new QStandardItem;
                item->setData(v, Qt::DisplayRole);
                line << item;
            }
            rows_->appendRow(line);
        }
        DBGrid1->resizeColumnsToContents();
        const qsizetype n = result.rows.size();
        // A truncated result says that only the first n rows are shown; otherwise the count is
        // given, with "linha" for exactly one row and "linhas" for any other number.
        done += result.truncated ? QStringLiteral(" As primeiras %1 linhas são mostradas.").arg(n)
                                 : QStringLiteral(" %1 %2.").arg(n).arg(
                                       n == 1 ? QStringLiteral("linha") : QStringLiteral("linhas"));
    }
    ui::Prompter::current().information(this, done);
}

} // namespace keldo::app

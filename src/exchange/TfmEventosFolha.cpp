/*
 * Shows one grid row per payroll figure and then one row per justification code, lets the user
 * type each row's payroll event, and writes the whole grid back in one call. load() fills the grid
 * from the database and clears changed_; the itemChanged connection sets changed_ on any later
 * edit. save() turns figure rows into a figure-to-event map and code rows into a separate map, and
 * stops at the first bad event without writing anything. The "Retorna" button offers to save
 * unsaved edits before it closes the dialog.
 */
#include "TfmEventosFolha.h"

#include "db/data_module.h"
#include "ui/prompter.h"
#include "worktime/payroll_events.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace keldo::exchange {
namespace {

// The grid's minimum height fits the header, ten default-height rows and 4 extra pixels.
constexpr int kVisibleRows = 10;

// These cells stay selectable but cannot be edited, so with AllEditTriggers only the event cells
// and the checkboxes can change.
QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TfmEventosFolha::TfmEventosFolha(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmEventosFolha"));
    setWindowTitle(QStringLiteral("Eventos da folha"));

    Grade = new QTableWidget(0, 4, this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("Figura"), QStringLiteral("Descrição"),
                                      QStringLiteral("Evento"), QStringLiteral("Não exportar")});
    Grade->verticalHeader()->hide();
    Grade->setSelectionMode(QAbstractItemView::SingleSelection);
    Grade->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grade->horizontalHeader()->setSectionResizeMode(kDescricao, QHeaderView::Stretch);
    Grade->setColumnWidth(kFigura, 110);
    Grade->setColumnWidth(kEvento, 70);
    Grade->setColumnWidth(kNaoExportar, 100);
    Grade->setMinimumHeight(Grade->horizontalHeader()->sizeHint().height() +
                            kVisibleRows * Grade->verticalHeader()->defaultSectionSize() + 4);

    Label1 = new QLabel(QStringLiteral("Evento: o código (1 a 999) da figura no programa de "
                                       "folha. Uma figura sem evento e não zerada impede a "
                                       "exportação;\n\"Não exportar\" a deixa fora do arquivo."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));

    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Grava"),
                              QStringLiteral("Grava os eventos de todas as figuras"));
    SpeedButton5 = ui::button(this, "SpeedButton5", QStringLiteral("&Retorna"));
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmEventosFolha::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfmEventosFolha::SpeedButton5Click);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(SpeedButton5);
    auto* all = new QVBoxLayout(this);
    all->addWidget(Grade);
    all->addWidget(Label1);
    all->addLayout(bottom);

    load();
    // This is connected only after load() so that filling the grid does not count as an edit.
    connect(Grade, &QTableWidget::itemChanged, this, [this] { changed_ = true; });
    finishLayout(ui::Placement::Designed, 520);
}

void TfmEventosFolha::load() {
    ui::tellingErrors(this, [&] {
        db::Database& db = dm_.database();
        const worktime::PayrollEvents events = worktime::loadPayrollEvents(db);
        const QStringList figures = worktime::payrollFigureNames(db);
        Grade->setRowCount(int(figures.size()));
        for (int row = 0; row < figures.size(); ++row) {
            const QString& figure = figures[row];
            const auto it = events.constFind(figure);
            Grade->setItem(row, kFigura, readOnly(figure));
            Grade->setItem(row, kDescricao, readOnly(worktime::figureDescription(figure)));
            // A figure with a stored number shows it; a figure with no entry, or one stored
            // without a number, shows an empty cell.
            Grade->setItem(row, kEvento,
                           new QTableWidgetItem(
                               it != events.constEnd() && *it ? QString::number(**it) : QString()));
            auto* skip = new QTableWidgetItem;
            skip->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // A figure stored without a number is one marked "Não exportar", so its checkbox
            // starts checked.
            skip->setCheckState(it != events.constEnd() && !*it ? Qt::Checked : Qt::Unchecked);
            Grade->setItem(row, kNaoExportar, skip);
        }
        // The codes keep their event in their own row; "Não exportar" does
        // not apply to them (without an event their time stays in abono or
        // falta).
        for (const worktime::JustificationCode& c : worktime::loadJustificationCodes(db)) {
            const int row = Grade->rowCount();
            Grade->insertRow(row);
            QTableWidgetItem* code = readOnly(c.codigo);
            // This flag on the Figura cell is how save() tells code rows from figure rows.
            code->setData(Qt::UserRole, true);
            Grade->setItem(row, kFigura, code);
            Grade->setItem(row, kDescricao,
                           readOnly(QStringLiteral("Justificativa: ") + c.descricao));
            Grade->setItem(row, kEvento, new QTableWidgetItem(c.evento));
            auto* skip = new QTableWidgetItem;
            // With no flags the cell is disabled and cannot be checked, so code rows can never be
            // left out of the export.
            skip->setFlags(Qt::NoItemFlags);
            Grade->setItem(row, kNaoExportar, skip);
        }
    });
    // Cleared even when loading failed, so an error during load never leaves the dialog marked as
    // edited.
    changed_ = false;
}

bool TfmEventosFolha::save() {
    try {
        worktime::PayrollEvents events;
        QMap<QString, std::optional<int>> codeEvents;
        for (int row = 0; row < Grade->rowCount(); ++row) {
            // This assumes load() put an item in every cell; a row without one would dereference
            // null.
            const QString figure = Grade->item(row, kFigura)->text();
            const QString code = Grade->item(row, kEvento)->text().trimmed();
            // A blank event on a code row is stored as an empty optional rather than skipped, so
            // the code's stored event is cleared.
            if (Grade->item(row, kFigura)->data(Qt::UserRole).toBool()) {
                try {
                    codeEvents.insert(figure,
                                      code.isEmpty()
                                          ? std::nullopt
                                          : std::optional<int>(worktime::parsePayrollEvent(code)));
                } catch (const worktime::ScheduleError& e) {
                    // The faulty cell is selected before the error is shown, and the message gets
                    // the figure as a prefix, e.g. "HE50: " followed by the parser's text.
                    Grade->setCurrentCell(row, kEvento);
                    throw worktime::ScheduleError(figure + QStringLiteral(": ") + e.text());
                }
            } else if (Grade->item(row, kNaoExportar)->checkState() == Qt::Checked) {
                // A checked "Não exportar" wins over any event typed in the same row; the event is
                // dropped.
                events.insert(figure, std::nullopt);
            } else if (!code.isEmpty()) {
                try {
                    events.insert(figure, worktime::parsePayrollEvent(code));
                } catch (const worktime::ScheduleError& e) {
                    Grade->setCurrentCell(row, kEvento);
                    throw worktime::ScheduleError(figure + QStringLiteral(": ") + e.text());
                }
            }
        }
        // This is reached only after every row has parsed, so a bad row means nothing is written.
        worktime::savePayrollEvents(dm_.database(), events, codeEvents);
        changed_ = false;
        return true;
    } catch (const worktime::ScheduleError& e) {
        // Both error types are shown to the user and save() returns false, so callers only have to
        // check the result.
        ui::Prompter::current().error(this, e.text());
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
    }
    return false;
}

void TfmEventosFolha::SpeedButton1Click() {
    if (save())
        ui::Prompter::current().information(this, QStringLiteral("Eventos da folha gravados."));
}

void TfmEventosFolha::SpeedButton5Click() {
    // Answering No closes the dialog and discards the edits; answering Yes closes it only if the
    // save succeeds, otherwise the dialog stays open.
    if (changed_ &&
        ui::Prompter::current().confirm(this,
                                        QStringLiteral("O registro atual não foi salvo. Salvar?"),
                                        ui::Buttons::YesNo) == ui::Answer::Yes &&
        !save())
        return;
    accept();
}

} // namespace keldo::exchange

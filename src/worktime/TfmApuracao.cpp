/*
 * A window that calculates worked hours over a typed period, for the picked employee when there is
 * one, and shows them day by day in a grid with a totals panel. From the same fields it also
 * prints the report, completes days with odd punches, and closes or reopens the period.
 * jobOfFields turns the fields into an HoursJob for each action. ApurarClick fills HoursModel,
 * which flattens the employees into header, day and totals lines, then sizes the columns and spans
 * the header lines. Selecting a row shows that day's schedule and that employee's totals. The
 * telling and tellingErrors helpers turn a told failure into false.
 */
#include "TfmApuracao.h"

#include "db/data_module.h"
#include "db/database.h"
#include "punches/audit_trail.h"
#include "punches/closed_periods.h"
#include "punches/period_fields.h"
#include "punches/punch_maintenance.h"
#include "registry/TfmListaUser.h"
#include "ui/edit_mask.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"
#include "worktime/hours_report.h"
#include "worktime/odd_punches.h"
#include "worktime/period_closing.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace keldo::worktime {

// The grid: one line per day; with several employees each one's days come
// under a line with his name and end with a line of his totals.
class HoursModel final : public QAbstractTableModel {
public:
    // Both markers are negative, so a test of day >= 0 picks the real days and day < 0 picks the
    // lines that carry no day.
    static constexpr int kHeaderLine = -1;
    static constexpr int kTotalsLine = -2;
    struct Line {
        int employee;
        int day; // or kHeaderLine, kTotalsLine
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The rate list starts at 50 and 100 and goes through ratesInUse for each employee in turn, so
    // one set of columns serves every employee.
    void reset(QList<EmployeeHours> all) {
        beginResetModel();
        all_ = std::move(all);
        QList<int> rates{50, 100};
        for (const EmployeeHours& e : all_)
            rates = ratesInUse(e.days, rates);
        cols_ = hoursColumns(rates);
        lines_.clear();
        // With one employee the lines are just his days. With more, each block is header, days,
        // totals: employees with 3 and 2 days give 5 + 4 = 9 lines.
        const bool grouped = all_.size() > 1;
        for (int e = 0; e < all_.size(); ++e) {
            if (grouped)
                lines_ << Line{e, kHeaderLine};
            for (int d = 0; d < all_[e].days.size(); ++d)
                lines_ << Line{e, d};
            if (grouped)
                lines_ << Line{e, kTotalsLine};
        }
        endResetModel();
    }

    const QList<EmployeeHours>& all() const { return all_; }
    const QList<HoursColumn>& columns() const { return cols_; }
    // A row outside the lines reads as a header line of employee -1.
    Line line(int row) const { return lines_.value(row, Line{-1, kHeaderLine}); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(lines_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(cols_.size());
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= cols_.size())
            return {};
        if (role == Qt::DisplayRole) {
            const HoursColumn& c = cols_[section];
            // Two lines keep the rate columns as narrow as their figures.
            return c.kind == HoursColumn::Extra ? QStringLiteral("Extra\n%1%").arg(c.rate)
                                                : c.title();
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= lines_.size() || index.column() >= cols_.size())
            return {};
        const Line l = lines_[index.row()];
        const EmployeeHours& e = all_[l.employee];
        const HoursColumn& c = cols_[index.column()];
        switch (role) {
        case Qt::DisplayRole:
            // A header line has text only in column 0; ApurarClick spans that cell across the row.
            if (l.day == kHeaderLine)
                return index.column() == 0 ? e.matricula + QStringLiteral(" - ") + e.nome
                                           : QString();
            if (l.day == kTotalsLine)
                return c.totalCell(e.totals);
            return c.dayCell(e.days[l.day]);
        case Qt::ToolTipRole:
            // The flags and marks of a day may be wider than their column.
            if (l.day >= 0 &&
                (c.kind == HoursColumn::Ocorrencias || c.kind == HoursColumn::Marcacoes))
                return c.dayCell(e.days[l.day]);
            return {};
        case Qt::TextAlignmentRole:
            // Figures align right on day and totals lines; a header line keeps everything left.
            return QVariant::fromValue(c.isFigure() && l.day != kHeaderLine
                                           ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                           : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::FontRole:
            // Header and totals lines are both negative, so both are bold.
            if (l.day < 0) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::BackgroundRole:
            // Days without work expected stand apart from the workdays.
            if (l.day >= 0 && e.days[l.day].previsto == 0)
                return QPalette().alternateBase();
            return {};
        default:
            return {};
        }
    }

private:
    QList<EmployeeHours> all_;
    QList<HoursColumn> cols_;
    QList<Line> lines_;
};

namespace {

// The start field opens this many days before today.
constexpr int kDefaultPeriodDays = 30;

// A message box stays readable up to about this many lines of days; the
// grid shows the rest.
constexpr int kListedDays = 25;

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// "0042 03/03/2026 08:00 12:01 13:00 -> inclui 17:00", one line a day.
QString oddDaysText(const QList<OddDay>& days) {
    QStringList lines;
    // At most kListedDays lines are listed: 40 days give 25 lines plus "... e mais 15 dia(s).".
    for (const OddDay& d : days.first(std::min<qsizetype>(days.size(), kListedDays)))
        lines << d.matricula + QLatin1Char(' ') + oddDayText(d);
    if (days.size() > kListedDays)
        lines << QStringLiteral("... e mais %1 dia(s).").arg(days.size() - kListedDays);
    return lines.join(QLatin1Char('\n'));
}

// Runs `work` telling the operator why it failed: a refused input, a closed
// day or an engine error. True when it ended normally.
template <class F> bool telling(QWidget* window, F&& work) {
    // A ScheduleError is told here and rethrown as db::Abort, which tellingErrors takes as already
    // told. The caller gets false with one box. A db::DbError goes on to tellingErrors' own error
    // box.
    return ui::tellingErrors(window, [&] {
        try {
            work();
        } catch (const ScheduleError& e) {
            ui::Prompter::current().error(window, e.text());
            throw db::Abort();
        }
    });
}

// Order matters: a day flagged kSemHorario is reported as such even on a holiday, and a holiday
// even with no scheduled marks. Only then does an empty schedule read as a day off.
QString scheduleOfDay(const DayFigures& d) {
    if (d.flags & kSemHorario)
        return QStringLiteral("Sem horário em vigor neste dia.");
    if (d.kind == DayKind::Holiday)
        return QStringLiteral("Feriado (horário %1).").arg(d.codigo);
    if (d.scheduled.isEmpty())
        return QStringLiteral("Folga no horário %1.").arg(d.codigo);
    return QStringLiteral("Horário %1: %2").arg(d.codigo, marksText(d.scheduled));
}

} // namespace

TfmApuracao::TfmApuracao(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmApuracao"));
    setWindowTitle(QString::fromUtf8(kHoursTitle));

    edFuncionario = new QLineEdit(this);
    edFuncionario->setObjectName(QStringLiteral("edFuncionario"));
    edFuncionario->setReadOnly(true);
    edFuncionario->setToolTip(QStringLiteral("Duplo clique para limpar o campo"));
    // The filter lets a double click clear the read-only field; see eventFilter.
    edFuncionario->installEventFilter(this);
    Button1 = ui::button(this, "Button1", QStringLiteral("..."));

    const QDate today = QDate::currentDate();
    edInicio = new ui::MaskEdit(QString::fromLatin1(punches::kPeriodDateMask), this);
    edInicio->setObjectName(QStringLiteral("edInicio"));
    // Both fields take the dd/MM/yyyy text their mask accepts: the start 30 days back, the end
    // today.
    edInicio->setText(today.addDays(-kDefaultPeriodDays).toString(QStringLiteral("dd/MM/yyyy")));
    edFim = new ui::MaskEdit(QString::fromLatin1(punches::kPeriodDateMask), this);
    edFim->setObjectName(QStringLiteral("edFim"));
    edFim->setText(today.toString(QStringLiteral("dd/MM/yyyy")));

    btApurar = ui::button(this, "btApurar", QStringLiteral("&Apurar"),
                          QStringLiteral("Calcula as horas do período"));
    // Enter runs the calculation; the other buttons come from ui::button with autoDefault off.
    btApurar->setDefault(true);
    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Relatório"));
    SpeedButton2 = ui::button(this, "SpeedButton2", QStringLiteral("&Sair"));
    btImpares = ui::button(
        this, "btImpares", QString::fromUtf8("Tratar batidas ímpares"),
        QString::fromUtf8("Inclui a marcação prevista esquecida nos dias com batidas ímpares"));
    btFechar = ui::button(this, "btFechar", QString::fromUtf8("Fechar período"),
                          QString::fromUtf8("Impede alterações até o fim do período"));
    btReabrir = ui::button(this, "btReabrir", QString::fromUtf8("Reabrir período"),
                           QString::fromUtf8("Permite de novo alterações a partir do início do "
                                             "período"));
    connect(Button1, &QPushButton::clicked, this, &TfmApuracao::Button1Click);
    connect(btApurar, &QPushButton::clicked, this, &TfmApuracao::ApurarClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmApuracao::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btImpares, &QPushButton::clicked, this, &TfmApuracao::ImparesClick);
    connect(btFechar, &QPushButton::clicked, this, &TfmApuracao::FecharClick);
    connect(btReabrir, &QPushButton::clicked, this, &TfmApuracao::ReabrirClick);

    model_ = new HoursModel(this);
    grDias = new QTableView(this);
    grDias->setObjectName(QStringLiteral("grDias"));
    grDias->setModel(model_);
    grDias->setSelectionBehavior(QAbstractItemView::SelectRows);
    grDias->setSelectionMode(QAbstractItemView::SingleSelection);
    grDias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grDias->verticalHeader()->hide();
    grDias->verticalHeader()->setDefaultSectionSize(grDias->fontMetrics().height() + 6);
    grDias->horizontalHeader()->setStretchLastSection(true);
    grDias->setMinimumSize(990, 420);
    // The view has its selection model only after setModel, so this connection must follow it.
    connect(grDias->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmApuracao::rowChanged);

    lbHorarioDia = new QLabel(this);
    lbHorarioDia->setObjectName(QStringLiteral("lbHorarioDia"));
    lbHorarioDia->setMinimumHeight(lbHorarioDia->fontMetrics().height() + 4);
    gbTotais = new QGroupBox(QStringLiteral("Totais"), this);
    gbTotais->setObjectName(QStringLiteral("gbTotais"));
    totalsGrid_ = new QGridLayout(gbTotais);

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
    auto* top = new QHBoxLayout;
    top->addWidget(colaborador, 1);
    top->addWidget(periodo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btImpares);
    buttons->addWidget(btFechar);
    buttons->addWidget(btReabrir);
    buttons->addStretch();
    buttons->addWidget(btApurar);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(grDias, 1);
    all->addWidget(lbHorarioDia);
    all->addWidget(gbTotais);
    all->addLayout(buttons);
    // The placeholder's two rows must exist before finishLayout, which fixes the size from the
    // layout as it stands.
    showTotals(-1);
    finishLayout(ui::Placement::ScreenCentre, 0, 0);
}

TfmApuracao::~TfmApuracao() = default;

const QList<EmployeeHours>& TfmApuracao::results() const {
    return model_->all();
}

// A double click empties matricula_ as well as the text, so later jobs carry no employee.
// Returning true keeps the event from the line edit.
bool TfmApuracao::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edFuncionario && event->type() == QEvent::MouseButtonDblClick) {
        matricula_.clear();
        edFuncionario->clear();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

void TfmApuracao::Button1Click() {
    // A cancelled pick returns nullopt and leaves the previous choice in place.
    const std::optional<registry::PickedEmployee> picked = registry::pickEmployee(dm_, this);
    if (!picked)
        return;
    matricula_ = picked->matricula;
    edFuncionario->setText(picked->nome);
}

// Each action reads the period afresh from the fields. A nullopt from typedPeriod stops the
// action, and matricula_ may be empty.
std::optional<HoursJob> TfmApuracao::jobOfFields() {
    const std::optional<punches::TypedPeriod> typed =
        punches::typedPeriod(this, edInicio->text(), edFim->text());
    if (!typed)
        return std::nullopt;
    HoursJob job;
    job.matricula = matricula_;
    job.from = typed->from;
    job.to = typed->to;
    return job;
}

void TfmApuracao::ApurarClick() {
    const std::optional<HoursJob> job = jobOfFields();
    if (!job)
        return;
    QList<EmployeeHours> all;
    // A ScheduleError is caught inside the work, so it clears the partial results yet done stays
    // true. Only a DbError or Abort makes done false, and the list is then emptied below.
    bool done = false;
    {
        // The guard lives in this block only, so the cursor and the button come back before the
        // grid is rebuilt.
        ui::BusyCursor busy(btApurar);
        done = ui::tellingErrors(this, [&] {
            try {
                calculateHours(dm_.database(), *job, [&](const EmployeeHours& e) { all << e; });
            } catch (const ScheduleError& e) {
                all.clear();
                ui::Prompter::current().error(this, e.text());
            }
        });
    }
    if (!done)
        all.clear();
    model_->reset(std::move(all));
    const QFontMetrics fm = grDias->fontMetrics();
    // One width fits a signed hours figure such as "-000:00". Date, weekday and marks columns
    // measure their widest sample, and other non-rate columns widen to their title.
    const int figure = fm.horizontalAdvance(QStringLiteral("-000:00")) - 4;
    for (int i = 0; i < model_->columns().size(); ++i) {
        const HoursColumn& col = model_->columns()[i];
        int w = figure;
        if (col.kind == HoursColumn::Data)
            w = fm.horizontalAdvance(QStringLiteral("00/00/0000"));
        else if (col.kind == HoursColumn::Dia)
            w = fm.horizontalAdvance(QStringLiteral("Segunda"));
        else if (col.kind == HoursColumn::Marcacoes)
            w = fm.horizontalAdvance(QStringLiteral("00:00 00:00 00:00 00:00"));
        else if (col.kind != HoursColumn::Extra)
            w = std::max(w, fm.horizontalAdvance(col.title()));
        // 12 pixels are added to every column for cell margins.
        grDias->setColumnWidth(i, w + 12);
    }
    // Spans belong to the view, not the model, so the old ones must go before the new header rows
    // get theirs.
    grDias->clearSpans();
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->line(row).day == HoursModel::kHeaderLine)
            grDias->setSpan(row, 0, 1, int(model_->columns().size()));
    // When the first line is a header (several employees), row 1 is selected so the first
    // selection is a day. selectRow moves the current row, which reaches rowChanged through the
    // connection. With no rows nothing changes, so rowChanged is called directly.
    if (model_->rowCount() > 0)
        grDias->selectRow(model_->line(0).day == HoursModel::kHeaderLine ? 1 : 0);
    else
        rowChanged();
}

void TfmApuracao::rowChanged() {
    const QModelIndex current = grDias->currentIndex();
    if (!current.isValid()) {
        lbHorarioDia->clear();
        // Without a current row, totals are shown only when exactly one employee was calculated.
        showTotals(model_->all().size() == 1 ? 0 : -1);
        return;
    }
    const HoursModel::Line l = model_->line(current.row());
    const EmployeeHours& e = model_->all()[l.employee];
    // Header and totals lines clear the schedule text but still show their employee's totals.
    lbHorarioDia->setText(l.day >= 0 ? scheduleOfDay(e.days[l.day]) : QString());
    showTotals(l.employee);
}

void TfmApuracao::showTotals(int employee) {
    // Rebuilt for each employee: the rates in use change the labels.
    while (QLayoutItem* item = totalsGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<EmployeeHours>& all = model_->all();
    if (employee < 0 || employee >= all.size()) {
        gbTotais->setTitle(QStringLiteral("Totais"));
        auto* none =
            new QLabel(QStringLiteral("Escolha o período e clique em \"Apurar\"."), gbTotais);
        totalsGrid_->addWidget(none, 0, 0);
        // The second row keeps the height the totals take, as the window's
        // size is fixed.
        auto* blank = new QLabel(QStringLiteral(" "), gbTotais);
        QFont bold = blank->font();
        bold.setBold(true);
        blank->setFont(bold);
        totalsGrid_->addWidget(blank, 1, 0);
        return;
    }
    const EmployeeHours& e = all[employee];
    gbTotais->setTitle(QStringLiteral("Totais de %1 - %2").arg(e.matricula, e.nome));
    // Captions go on row 0 and values on row 1, one column per call. Value labels are named, for
    // example lbTotExtra50 or lbDias.
    int column = 0;
    const auto add = [&](const QString& caption, const QString& value, const QString& name) {
        auto* c = new QLabel(caption, gbTotais);
        auto* v = new QLabel(value, gbTotais);
        v->setObjectName(name);
        QFont bold = v->font();
        bold.setBold(true);
        v->setFont(bold);
        totalsGrid_->addWidget(c, 0, column);
        totalsGrid_->addWidget(v, 1, column);
        ++column;
    };
    // Only the day column and figure columns produce totals; the day column becomes the day count.
    for (const HoursColumn& c : model_->columns()) {
        if (c.kind == HoursColumn::Dia)
            add(QStringLiteral("Dias"), QString::number(e.totals.dias), QStringLiteral("lbDias"));
        else if (c.isFigure())
            add(c.title(), c.totalCell(e.totals),
                QStringLiteral("lbTot") + (c.kind == HoursColumn::Extra
                                               ? QStringLiteral("Extra%1").arg(c.rate)
                                               : c.title()));
    }
    const QString flags = flagDaysText(e.totals);
    add(QStringLiteral("Ocorrências"), flags.isEmpty() ? QStringLiteral("nenhuma") : flags,
        QStringLiteral("lbTotOcorrencias"));
    // The last add always runs, so column is at least 1 and the last column takes the spare width.
    totalsGrid_->setColumnStretch(column - 1, 1);
}

void TfmApuracao::SpeedButton1Click() {
    const std::optional<HoursJob> job = jobOfFields();
    if (!job)
        return;
    ui::Prompter& prompter = ui::Prompter::current();
    try {
        // Building the report can throw, as can the preview; previewReport handles paint errors on
        // its own.
        const HoursReport report(dm_.database(), *job);
        ui::previewReport(this, report);
    } catch (const ScheduleError& e) {
        prompter.error(this, e.text());
    } catch (const ui::ReportError& e) {
        prompter.error(this, e.text());
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
    }
}

void TfmApuracao::ImparesClick() {
    const std::optional<HoursJob> job = jobOfFields();
    if (!job)
        return;
    ui::Prompter& prompter = ui::Prompter::current();
    db::Database& db = dm_.database();

    // A dry run for each employee first: it shows what would be done, and
    // a closed day refuses the whole run before any employee is written.
    QList<std::pair<QString, FillMissingResult>> planned;
    FillMissingResult all;
    if (!telling(this, [&] {
            ui::BusyCursor busy(btImpares);
            // A new planned entry starts whenever the matricula changes. This gives one per
            // employee only when oddDays lists each employee's days together.
            for (const OddDay& d : oddDays(db, *job))
                if (planned.isEmpty() || planned.last().first != d.matricula)
                    planned.append({d.matricula, {}});
            for (auto& [matricula, r] : planned) {
                FillMissingJob dry;
                dry.matricula = matricula;
                dry.from = job->from;
                dry.to = job->to;
                dry.dryRun = true;
                // The dry run only collects what would be filled and what would be left. Any
                // failure ends the whole pass before anything is written.
                r = fillMissingPunches(db, dry);
                all.filled << r.filled;
                all.left << r.left;
            }
        }))
        return;
    // Nothing can be filled: the operator is told whether odd days exist at all, and the run ends
    // without asking for a reason.
    if (all.filled.isEmpty()) {
        prompter.information(
            this, all.left.isEmpty()
                      ? QString::fromUtf8("Nenhum dia com batidas ímpares no período.")
                      : QString::fromUtf8("Nenhum dia com batidas ímpares pode ser completado "
                                          "pelo horário. Dias deixados como estão:\n") +
                            oddDaysText(all.left));
        return;
    }
    QString question =
        QString::fromUtf8("Dias a completar com a marcação prevista:\n") + oddDaysText(all.filled);
    if (!all.left.isEmpty())
        question += QString::fromUtf8("\n\nDias com batidas ímpares deixados como estão:\n") +
                    oddDaysText(all.left);
    question += QString::fromUtf8("\n\nIncluir as batidas?");
    if (prompter.confirm(this, question, ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // A cancelled reason stops the run, as does a No in the confirm before it.
    const std::optional<QString> reason = prompter.askText(
        this, QString::fromUtf8(punches::kReasonQuestion), punches::kReasonMaxLength);
    if (!reason)
        return;

    // Each employee is completed in a transaction of his own; one that fails
    // leaves those before it completed, with their audit rows, and is told.
    FillMissingResult done;
    const bool ok = telling(this, [&] {
        ui::BusyCursor busy(btImpares);
        for (const auto& [matricula, r] : planned) {
            // Employees whose dry run filled nothing are not written; their left days are carried
            // straight into the summary.
            if (r.filled.isEmpty()) {
                done.left << r.left;
                continue;
            }
            FillMissingJob fill;
            fill.matricula = matricula;
            fill.from = job->from;
            fill.to = job->to;
            fill.reason = *reason;
            fill.operatorLogin = dm_.session().login;
            // Each call is written with the reason and the session's login.
            const FillMissingResult written = fillMissingPunches(db, fill);
            done.filled << written.filled;
            done.left << written.left;
            done.inserted += written.inserted;
        }
    });
    // On failure, telling has already told the error, and employees written before it stay
    // written.
    if (ok) {
        QString text = QString::fromUtf8("%1 batida(s) incluída(s) em %2 dia(s):\n")
                           .arg(done.inserted)
                           .arg(done.filled.size()) +
                       oddDaysText(done.filled);
        if (!done.left.isEmpty())
            text += QString::fromUtf8("\n\nDias com batidas ímpares deixados como estão:\n") +
                    oddDaysText(done.left);
        prompter.information(this, text);
    }
    // The grid is recalculated even after a failure or a partial run, so it shows what is now
    // stored.
    ApurarClick();
}

// company stays empty when no employee is picked. Otherwise it takes the employee's empresa, or
// stays empty when that is null. An unknown matricula is told as a ScheduleError and returns
// false.
bool TfmApuracao::scopeOfClosing(std::optional<int>& company) {
    company.reset();
    if (matricula_.isEmpty())
        return true;
    return telling(this, [&] {
        QSqlQuery q = dm_.database().exec(
            QStringLiteral("select empresa from funciona where matricula = ?"), {matricula_});
        if (!q.next())
            throw ScheduleError(
                QString::fromUtf8("Colaborador \"%1\" não cadastrado.").arg(matricula_));
        if (!q.value(0).isNull())
            company = q.value(0).toInt();
    });
}

void TfmApuracao::FecharClick() {
    const std::optional<HoursJob> job = jobOfFields();
    std::optional<int> company;
    if (!job || !scopeOfClosing(company))
        return;
    ui::Prompter& prompter = ui::Prompter::current();
    const QString scope = punches::closingScopeText(company);
    if (prompter.confirm(
            this,
            QString::fromUtf8("Fechar o período até %1 para %2?").arg(dayText(job->to), scope),
            ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    PeriodClosingJob closing;
    closing.until = job->to;
    closing.company = company;
    closing.operatorLogin = dm_.session().login;
    PeriodClosingResult r;
    // The same job runs again below with force set; r holds the result of the last run.
    const auto close = [&] {
        return telling(this, [&] {
            ui::BusyCursor busy(btFechar);
            r = closeWorkPeriod(dm_.database(), closing);
        });
    };
    if (!close())
        return;
    // closed is false when the period has odd days. The operator sees them and may repeat the
    // closing with force.
    if (!r.closed) {
        if (prompter.confirm(this,
                             QString::fromUtf8("Há %1 dia(s) com batidas ímpares no período a "
                                               "fechar:\n%2\n\nFechar o período assim mesmo?")
                                 .arg(r.oddDays.size())
                                 .arg(oddDaysText(r.oddDays)),
                             ui::Buttons::YesNo) != ui::Answer::Yes)
            return;
        closing.force = true;
        if (!close())
            return;
    }
    prompter.information(
        this, QString::fromUtf8("Período fechado até %1 para %2.").arg(dayText(job->to), scope));
}

bool TfmApuracao::mayReopen() {
    bool granted = false;
    // A DbError is told and leaves granted false, so reopening is refused.
    ui::tellingErrors(this, [&] {
        QSqlQuery q = dm_.database().exec(
            QStringLiteral("select Senhadeacesso from permisso where Login = ?"),
            {dm_.session().login});
        // A flag is granted when it reads 0, an empty flag included.
        granted = q.next() && q.value(0).toInt() == 0;
    });
    return granted;
}

void TfmApuracao::ReabrirClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    // The right is checked before the fields are read, so a refused operator sees no other prompt.
    if (!mayReopen()) {
        prompter.error(this, QString::fromUtf8("Reabrir um período fechado é permitido somente a "
                                               "operadores com o direito \"Senhas de acesso\"."));
        return;
    }
    const std::optional<HoursJob> job = jobOfFields();
    std::optional<int> company;
    if (!job || !scopeOfClosing(company))
        return;
    const QString scope = punches::closingScopeText(company);
    if (prompter.confirm(this,
                         QString::fromUtf8("Reabrir o período a partir de %1 para %2?")
                             .arg(dayText(job->from), scope),
                         ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    const std::optional<QString> reason = prompter.askText(
        this, QString::fromUtf8(punches::kReasonQuestion), punches::kReasonMaxLength);
    if (!reason)
        return;
    PeriodReopeningJob reopening;
    reopening.from = job->from;
    reopening.company = company;
    reopening.operatorLogin = dm_.session().login;
    reopening.reason = *reason;
    // Reopening starts from job->from, as closing ends at job->to.
    if (!telling(this, [&] { reopenWorkPeriod(dm_.database(), reopening); }))
        return;
    prompter.information(this, QString::fromUtf8("Período reaberto a partir de %1 para %2.")
                                   .arg(dayText(job->from), scope));
}

} // namespace keldo::worktime

/*
 * Binds the punch-maintenance window. The employee comes from the TfmListaUser search,
 * readPunchPeriod reads that employee's punches for the typed period, fillWorkTable lays them into
 * tbTempman for DBGrid1, and save sends the grid back through savePunches. Three fields are shared
 * by all handlers: matricula_ (the chosen employee), previewed_ (the period as last read or saved,
 * the baseline for a save and for crowded-day marks) and clean_ (cleared by any edit of the work
 * table). Each action that would replace or drop the grid calls askUnsaved first. The work table's
 * database is opened lazily and then kept.
 */
#include "TfmManipula.h"

#include "audit_trail.h"
#include "db/data_module.h"
#include "db/database.h"
#include "db/dataset.h"
#include "period_fields.h"
#include "registry/TfmListaUser.h"
#include "ui/data_grid.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace keldo::punches {
namespace {

constexpr const char* kTimeMask = "!90:00;1;_";
constexpr int kDefaultPeriodDays = 30;
constexpr int kFirstPunchColumn = 2; // Data, Dia, then the punches

using ui::button;

} // namespace

TfmManipula::TfmManipula(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmManipula"));
    setWindowTitle(QStringLiteral("Manutenção de pontos"));

    tbTempman = new db::Table(this);
    tbTempman->setObjectName(QStringLiteral("tbTempman"));
    tbTempman->setTableName(QString::fromLatin1(kWorkTableName));
    // Every day of the period has its row and no other: a punch goes by
    // emptying its cell.
    tbTempman->beforeInsert.add([](db::DataSet&) { throw db::Abort(); });
    tbTempman->beforeDelete.add([](db::DataSet&) { throw db::Abort(); });
    // The only place clean_ becomes false; preview and save set it back to true.
    tbTempman->afterEdit.add([this](db::DataSet&) { clean_ = false; });
    dsTempman = new db::DataSource(this);
    dsTempman->setDataSet(tbTempman);

    edFuncionario = new QLineEdit(this);
    edFuncionario->setObjectName(QStringLiteral("edFuncionario"));
    edFuncionario->setReadOnly(true);
    edFuncionario->setToolTip(QStringLiteral("Duplo clique para limpar o campo"));
    // Lets eventFilter catch a double click on this read-only field and clear the chosen employee.
    edFuncionario->installEventFilter(this);
    Button1 = button(this, "Button1", QStringLiteral("..."));
    Button2 = button(this, "Button2", QStringLiteral("&Pré-visualizar"),
                     "Prepara o lançamento do período marcado");
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("&Grava"),
                     "Confirma o lançamento das batidas e observações abaixo");
    BitBtn1->setDefault(true);
    // Off until a preview succeeds; closeWorkTable turns it off again, so a save never runs
    // without a previewed_ baseline.
    BitBtn1->setEnabled(false);
    BitBtn3 = button(this, "BitBtn3", QStringLiteral("&Retornar"));

    const QDate today = QDate::currentDate();
    edInicio = new ui::MaskEdit(QString::fromLatin1(kPeriodDateMask), this);
    edInicio->setObjectName(QStringLiteral("edInicio"));
    // The default period runs from thirty days before today through today, both ends as dd/MM/yyyy
    // text for the mask.
    edInicio->setText(today.addDays(-kDefaultPeriodDays).toString(QStringLiteral("dd/MM/yyyy")));
    edFim = new ui::MaskEdit(QString::fromLatin1(kPeriodDateMask), this);
    edFim->setObjectName(QStringLiteral("edFim"));
    edFim->setText(today.toString(QStringLiteral("dd/MM/yyyy")));

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("Digite os horários em qualquer ordem, pois o Corvaldi "
                                       "ordena automaticamente as batidas"));
    DBGrid1->setDataSource(dsTempman);
    QList<ui::GridColumn> columns{{QStringLiteral("Data"), QStringLiteral("Data"), 80, {}, true},
                                  {QStringLiteral("Dia"), QStringLiteral("Dia"), 70, {}, true}};
    // Ponto1 to Ponto<kPunchCells> follow Data and Dia, so Ponto1 sits at column 2, which is what
    // kFirstPunchColumn and showStatus expect.
    for (int i = 1; i <= kPunchCells; ++i)
        columns << ui::GridColumn{QStringLiteral("Ponto%1").arg(i),
                                  QStringLiteral("Ponto%1").arg(i), 60,
                                  QString::fromLatin1(kTimeMask)};
    DBGrid1->setColumns(columns);
    DBGrid1->setEditable(true);
    DBGrid1->setMinimumHeight(320);
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);

    connect(Button1, &QPushButton::clicked, this, &TfmManipula::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmManipula::Button2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmManipula::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfmManipula::BitBtn3Click);
    // The status line follows the current cell, whether it moved by keyboard or mouse.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showStatus(); });

    auto* colaborador = new QGroupBox(QStringLiteral("Colaborador"), this);
    colaborador->setObjectName(QStringLiteral("GroupBox1"));
    auto* c = new QHBoxLayout(colaborador);
    c->addWidget(edFuncionario, 1);
    c->addWidget(Button1);

    auto* periodo = new QGroupBox(QStringLiteral("Período"), this);
    periodo->setObjectName(QStringLiteral("GroupBox2"));
    auto* p = new QHBoxLayout(periodo);
    p->addWidget(new QLabel(QStringLiteral("Início:"), periodo));
    p->addWidget(edInicio);
    p->addWidget(new QLabel(QStringLiteral("Fim:"), periodo));
    p->addWidget(edFim);
    p->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);

    auto* historico = new QGroupBox(QStringLiteral("Histórico"), this);
    historico->setObjectName(QStringLiteral("GroupBox3"));
    auto* h = new QVBoxLayout(historico);
    h->addWidget(DBGrid1);

    auto* all = new QVBoxLayout(this);
    all->addWidget(colaborador);
    all->addWidget(periodo);
    all->addLayout(buttons);
    all->addWidget(historico, 1);
    all->addWidget(Panel1);
    finishLayout(ui::Placement::ScreenCentre, 640);
}

TfmManipula::~TfmManipula() {
    // The file stays on disk; only the component lets it go.
    tbTempman->close();
}

bool TfmManipula::eventFilter(QObject* watched, QEvent* event) {
    // Clearing matricula_ as well as the text means a later preview stops with the no-employee
    // message; returning true keeps the double click from reaching the field.
    if (watched == edFuncionario && event->type() == QEvent::MouseButtonDblClick) {
        edFuncionario->clear();
        matricula_.clear();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

bool TfmManipula::askUnsaved() {
    // Nothing can be lost when no work table is open or nothing was edited since the last preview
    // or save.
    if (!tbTempman->isActive() || clean_)
        return true;
    // Answering No returns true: the edits are dropped and the caller goes on.
    if (ui::Prompter::current().confirm(this, QString::fromUtf8(kUnsavedQuestion),
                                        ui::Buttons::YesNo) != ui::Answer::Yes)
        return true;
    // Answering Yes saves; a failed or cancelled save returns false, which stops the caller and
    // keeps the grid as it was.
    return save();
}

void TfmManipula::closeWorkTable() {
    tbTempman->close();
    BitBtn1->setEnabled(false);
    // Resetting previewed_ leaves showStatus and the next save with no stale period from the table
    // just closed.
    previewed_ = PunchPeriod{};
    clean_ = true;
    Panel1->clear();
}

void TfmManipula::Button1Click() {
    if (!askUnsaved())
        return;
    // The table is closed even if the search is then cancelled; closing also makes clean_ true, so
    // the askUnsaved inside preview does not ask a second time.
    closeWorkTable();
    registry::TfmListaUser search(dm_, this);
    if (search.exec() == QDialog::Accepted) {
        // The whole matricula: a cut one would name another employee.
        matricula_ = dm_.tbFuncs->fieldByName(QStringLiteral("matricula")).asString();
        edFuncionario->setText(dm_.tbFuncs->fieldByName(QStringLiteral("nome")).asString());
    }
    // Runs whether or not a new employee was picked; with matricula_ empty it ends at the
    // no-employee message.
    preview();
}

void TfmManipula::Button2Click() {
    preview();
}

bool TfmManipula::preview() {
    ui::Prompter& prompter = ui::Prompter::current();
    if (!askUnsaved())
        return false;
    // typedPeriod gets the window as parent; when it yields nothing, preview returns false with no
    // message of its own.
    const std::optional<TypedPeriod> typed = typedPeriod(this, edInicio->text(), edFim->text());
    if (!typed)
        return false;
    if (matricula_.isEmpty()) {
        prompter.information(this, QString::fromUtf8(kNoEmployeeText));
        return false;
    }
    try {
        ui::BusyCursor busy(Button2);
        // Opened on the first preview that gets this far and kept in workDb_ for the life of the
        // window; tbTempman holds only the raw pointer.
        if (!workDb_) {
            workDb_ = openWorkTableDatabase();
            tbTempman->setDatabase(workDb_.get());
        }
        // The punches come from the main database; only the working copy lives in workDb_.
        PunchPeriod period = readPunchPeriod(dm_.database(), matricula_, typed->from, typed->to);
        fillWorkTable(*tbTempman, period);
        // previewed_ changes only after fillWorkTable succeeded; on a throw, closeWorkTable below
        // resets it instead.
        previewed_ = std::move(period);
    } catch (const db::DbError& e) {
        // Either failure returns the window to the empty state, with the work table closed and
        // "&Grava" off.
        closeWorkTable();
        prompter.error(this, e.text());
        return false;
    } catch (const std::filesystem::filesystem_error& e) {
        // The working table's folder cannot be made.
        closeWorkTable();
        prompter.error(this, QStringLiteral("Não foi possível criar a pasta %1: %2")
                                 .arg(QString::fromLatin1(kWorkTableFolder),
                                      QString::fromLocal8Bit(e.code().message().c_str())));
        return false;
    }
    // clean_ is set after filling, so any edit fillWorkTable made to write the rows does not count
    // as an operator change.
    BitBtn1->setEnabled(true);
    clean_ = true;
    tbTempman->first();
    // A period with at least one crowded day shows the crowded-day warning at once; otherwise the
    // status line is cleared.
    if (previewed_.crowdedDays() > 0)
        Panel1->setText(QString::fromUtf8(kCrowdedDayText));
    else
        Panel1->clear();
    return true;
}

// Only Yes saves; the result of save is not needed here, since save reports its own errors.
void TfmManipula::BitBtn1Click() {
    if (ui::Prompter::current().confirm(this, QString::fromUtf8(kConfirmSaveQuestion),
                                        ui::Buttons::YesNo) == ui::Answer::Yes)
        save();
}

bool TfmManipula::save() {
    ui::Prompter& prompter = ui::Prompter::current();
    try {
        ui::BusyCursor busy(BitBtn1);
        tbTempman->checkBrowseMode();
        PunchSaveJob job;
        // The job pairs the period as it was shown with the rows as the grid now holds them;
        // savePunches works out the changes between the two.
        job.previewed = previewed_;
        job.operatorLogin = dm_.session().login;
        job.edited = readWorkTable(*tbTempman);
        // Every change of a recorded punch carries its reason; cancelling
        // the question saves nothing and keeps the grid as typed.
        const auto askReason = [&] {
            const std::optional<QString> reason =
                prompter.askText(this, QString::fromUtf8(kReasonQuestion), kReasonMaxLength);
            if (!reason)
                return false;
            job.reason = *reason;
            return true;
        };
        // When the edits change days, the reason is asked before the first attempt. Otherwise the
        // save is tried without one, and if savePunches throws MissingReason the reason is asked
        // and the save retried once. Cancelling either question returns false and leaves clean_
        // false.
        if (editsChangeDays(job) && !askReason())
            return false;
        try {
            // nowShown becomes the new baseline, so the next save compares against what was just
            // written rather than against the first preview.
            previewed_ = savePunches(dm_.database(), job).nowShown;
        } catch (const MissingReason&) {
            if (!askReason())
                return false;
            previewed_ = savePunches(dm_.database(), job).nowShown;
        }
    } catch (const db::Abort&) {
        return false;
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
        return false;
    }
    // Reached only after savePunches returned, on the first try or on the retry.
    clean_ = true;
    prompter.information(this, QString::fromUtf8(kSaveDoneText));
    return true;
}

void TfmManipula::BitBtn3Click() {
    if (!askUnsaved())
        return;
    // The window closes only when askUnsaved lets the operation go on.
    accept();
}

void TfmManipula::showStatus() {
    if (!tbTempman->isActive())
        return;
    const QDate day = tbTempman->fieldByName(QStringLiteral("Data")).asDate();
    const PunchDay* d = previewed_.find(day);
    // A crowded day's warning takes precedence over the column help; find gives null for a day
    // outside previewed_, as after closeWorkTable reset it.
    if (d && d->crowded) {
        Panel1->setText(QString::fromUtf8(kCrowdedDayText));
        return;
    }
    // Column 0 is Data, 1 is Dia, 2 and up are punches; a negative column, when there is no
    // current cell, leaves the status line as it was.
    const int column = DBGrid1->currentIndex().column();
    if (column == 0)
        Panel1->setText(QString::fromUtf8(kDateHelp));
    else if (column == 1)
        Panel1->setText(QString::fromUtf8(kWeekdayHelp));
    else if (column >= kFirstPunchColumn)
        Panel1->setText(QString::fromUtf8(kPunchHelp));
}

} // namespace keldo::punches

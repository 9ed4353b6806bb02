/*
 * Maintains the work schedules and which schedule each employee follows from which date. The form
 * moves to and from a ScheduleTexts: showTexts fills it, formTexts reads it, and scheduleFromTexts
 * validates it on save. current_ holds the code shown, and is empty while a new schedule is being
 * typed. filling_ mutes the edit handlers while the code fills widgets itself, and modified_ marks
 * unsaved edits. settlePending must run before anything that replaces the form: another list row,
 * Inclui, or Retorna. The lower box keeps its own matricula_ and history table, read again after
 * each save or assignment change.
 */
#include "TfmHorarios.h"

#include "db/data_module.h"
#include "punches/punch_maintenance.h"
#include "registry/TfmListaUser.h"
#include "registry/registry_windows.h"
#include "ui/edit_mask.h"
#include "ui/mask_edit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "worktime/schedule_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace keldo::worktime {
namespace {

// Used only by edVigencia, whose text readMaskedDate turns into a date in AtribuiClick.
const char* const kDateMask = "!90/90/0000;1;_";
const char* const kPairsHint = "Pares de entrada e saída HH:MM-HH:MM separados por espaço, até "
                               "quatro; vazio ou \"-\" é folga. Uma saída anterior à entrada "
                               "termina no dia seguinte.";
const char* const kBandsHint = "Minutos:percentual separados por vírgula; a última faixa é "
                               "*:percentual (o restante). Ex.: 120:50,*:70";

// Monday first, as Schedule::week.
const struct {
    const char* caption;
    const char* name;
} kWeekdays[7] = {{"Segunda", "edSegunda"}, {"Terça", "edTerca"}, {"Quarta", "edQuarta"},
                  {"Quinta", "edQuinta"},   {"Sexta", "edSexta"}, {"Sábado", "edSabado"},
                  {"Domingo", "edDomingo"}};

// A maxLength of 0 leaves QLineEdit's default limit in place.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Allows three characters, and is sized to the width of four zeros plus 16 pixels for the frame.
QLineEdit* numberEdit(QWidget* parent, const char* name) {
    QLineEdit* e = lineEdit(parent, name, 3);
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QString dmy(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TfmHorarios::TfmHorarios(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmHorarios"));
    setWindowTitle(QStringLiteral("Horários de trabalho"));

    lbHorarios = new QListWidget(this);
    lbHorarios->setObjectName(QStringLiteral("lbHorarios"));
    lbHorarios->setFixedWidth(220);

    // The schedule: code, description, and its days.
    auto* horario = new QGroupBox(QStringLiteral("Horário"), this);
    horario->setObjectName(QStringLiteral("gbHorario"));
    edCodigo = lineEdit(horario, "edCodigo", kCodeLength);
    edDescricao = lineEdit(horario, "edDescricao", kDescriptionLength);
    rbSemanal = new QRadioButton(QStringLiteral("Semanal"), horario);
    rbSemanal->setObjectName(QStringLiteral("rbSemanal"));
    rbEscala = new QRadioButton(QStringLiteral("Escala (ciclo de dias)"), horario);
    rbEscala->setObjectName(QStringLiteral("rbEscala"));
    // Weekly is the default kind. Page 0 of pgDias must be the week and page 1 the cycle, because
    // showTexts and kindChanged pick the page by those indexes, so the order of the two addWidget
    // calls matters.
    rbSemanal->setChecked(true);

    pgDias = new QStackedWidget(horario);
    pgDias->setObjectName(QStringLiteral("pgDias"));
    auto* semana = new QWidget(pgDias);
    auto* weekForm = new QFormLayout(semana);
    weekForm->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 7; ++i) {
        edSemana[size_t(i)] = lineEdit(semana, kWeekdays[i].name);
        edSemana[size_t(i)]->setPlaceholderText(QStringLiteral("folga"));
        edSemana[size_t(i)]->setToolTip(QString::fromUtf8(kPairsHint));
        weekForm->addRow(QString::fromUtf8(kWeekdays[i].caption) + QLatin1Char(':'),
                         edSemana[size_t(i)]);
    }
    auto* escala = new QWidget(pgDias);
    auto* cycleBox = new QVBoxLayout(escala);
    cycleBox->setContentsMargins(0, 0, 0, 0);
    edDiasEscala = new QSpinBox(escala);
    edDiasEscala->setObjectName(QStringLiteral("edDiasEscala"));
    // The minimum of 1 keeps the cycle table from ever having no rows. The spin box starts at 1,
    // matching the single "-" row set below.
    edDiasEscala->setRange(1, kMaxCycleDays);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(new QLabel(QStringLiteral("Dias da escala:"), escala));
    daysRow->addWidget(edDiasEscala);
    daysRow->addStretch();
    grEscala = new QTableWidget(1, 1, escala);
    grEscala->setObjectName(QStringLiteral("grEscala"));
    grEscala->setHorizontalHeaderLabels({QStringLiteral("Marcações do dia (\"-\" é folga)")});
    grEscala->horizontalHeader()->setStretchLastSection(true);
    grEscala->setToolTip(QString::fromUtf8(kPairsHint));
    grEscala->setItem(0, 0, new QTableWidgetItem(QStringLiteral("-")));
    cycleBox->addLayout(daysRow);
    cycleBox->addWidget(grEscala, 1);
    pgDias->addWidget(semana);
    pgDias->addWidget(escala);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(rbSemanal);
    kindRow->addWidget(rbEscala);
    kindRow->addStretch();
    auto* h = new QFormLayout(horario);
    h->addRow(QStringLiteral("Código:"), edCodigo);
    h->addRow(QStringLiteral("Descrição:"), edDescricao);
    h->addRow(QStringLiteral("Tipo:"), kindRow);
    h->addRow(pgDias);

    // How its days are calculated.
    auto* regras = new QGroupBox(QStringLiteral("Regras de apuração"), this);
    regras->setObjectName(QStringLiteral("gbRegras"));
    edTolMarcacao = numberEdit(regras, "edTolMarcacao");
    edTolDia = numberEdit(regras, "edTolDia");
    cbNoturnoReduzido = checkBox(regras, "cbNoturnoReduzido", "Hora noturna reduzida (52min30s)");
    cbProrrogacao = checkBox(regras, "cbProrrogacao", "Prorrogação do horário noturno");
    cbPreAssinalado = checkBox(regras, "cbPreAssinalado", "Intervalo pré-assinalado");
    edFaixasUtil = lineEdit(regras, "edFaixasUtil");
    edFaixasDescanso = lineEdit(regras, "edFaixasDescanso");
    edFaixasFeriado = lineEdit(regras, "edFaixasFeriado");
    for (QLineEdit* e : {edFaixasUtil, edFaixasDescanso, edFaixasFeriado})
        e->setToolTip(QString::fromUtf8(kBandsHint));
    edBancoMeses = numberEdit(regras, "edBancoMeses");
    edBancoMeses->setToolTip(QStringLiteral("Período do banco de horas em meses; 0 sem banco"));
    regras->setMinimumWidth(380);
    auto* r = new QFormLayout(regras);
    r->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    r->addRow(QStringLiteral("Tolerância por marcação (min):"), edTolMarcacao);
    r->addRow(QStringLiteral("Tolerância diária (min):"), edTolDia);
    r->addRow(cbNoturnoReduzido);
    r->addRow(cbProrrogacao);
    r->addRow(cbPreAssinalado);
    r->addRow(QStringLiteral("Extras em dia útil:"), edFaixasUtil);
    r->addRow(QStringLiteral("Extras em descanso:"), edFaixasDescanso);
    r->addRow(QStringLiteral("Extras em feriado:"), edFaixasFeriado);
    r->addRow(QStringLiteral("Banco de horas (meses):"), edBancoMeses);

    // Which employee follows which schedule from when.
    auto* atribuicao = new QGroupBox(QStringLiteral("Horário do colaborador"), this);
    atribuicao->setObjectName(QStringLiteral("gbAtribuicao"));
    edFuncionario = lineEdit(atribuicao, "edFuncionario");
    edFuncionario->setReadOnly(true);
    Button1 = ui::button(atribuicao, "Button1", QStringLiteral("..."),
                         QStringLiteral("Escolher o colaborador"));
    cbHorario = new QComboBox(atribuicao);
    cbHorario->setObjectName(QStringLiteral("cbHorario"));
    edVigencia = new ui::MaskEdit(QString::fromLatin1(kDateMask), atribuicao);
    edVigencia->setObjectName(QStringLiteral("edVigencia"));
    edVigencia->setText(dmy(QDate::currentDate()));
    edVigencia->setMaximumWidth(
        edVigencia->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    edPosicao = numberEdit(atribuicao, "edPosicao");
    edPosicao->setText(QStringLiteral("1"));
    edPosicao->setToolTip(QStringLiteral("Dia da escala em que o colaborador está na data "
                                         "inicial"));
    btAtribui = ui::button(atribuicao, "btAtribui", QStringLiteral("&Atribui"));
    // Column 0 keeps the real date in Qt::UserRole, so AtribuiClick and RemoveClick compare and
    // remove by date rather than by the dd/MM/yyyy text.
    grHistorico = new QTableWidget(0, 4, atribuicao);
    grHistorico->setObjectName(QStringLiteral("grHistorico"));
    grHistorico->setHorizontalHeaderLabels({QStringLiteral("A partir de"),
                                            QStringLiteral("Horário"), QStringLiteral("Posição"),
                                            QStringLiteral("Descrição")});
    grHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    grHistorico->setSelectionMode(QAbstractItemView::SingleSelection);
    grHistorico->verticalHeader()->hide();
    grHistorico->horizontalHeader()->setStretchLastSection(true);
    grHistorico->setColumnWidth(0, 90);
    grHistorico->setColumnWidth(1, 90);
    grHistorico->setColumnWidth(2, 60);
    grHistorico->setFixedHeight(130);
    btRemove = ui::button(atribuicao, "btRemove", QStringLiteral("Re&move"),
                          QStringLiteral("Remove a linha escolhida do histórico"));
    auto* who = new QHBoxLayout;
    who->addWidget(edFuncionario, 1);
    who->addWidget(Button1);
    auto* a = new QGridLayout(atribuicao);
    auto* fields = new QFormLayout;
    auto* whoLabel = new QLabel(QStringLiteral("&Colaborador:"), atribuicao);
    whoLabel->setBuddy(edFuncionario);
    fields->addRow(whoLabel, who);
    fields->addRow(QStringLiteral("Horário:"), cbHorario);
    fields->addRow(QStringLiteral("A partir de:"), edVigencia);
    fields->addRow(QStringLiteral("Posição na escala:"), edPosicao);
    auto* assignButtons = new QHBoxLayout;
    assignButtons->addStretch();
    assignButtons->addWidget(btAtribui);
    fields->addRow(assignButtons);
    auto* history = new QVBoxLayout;
    history->addWidget(grHistorico, 1);
    auto* historyButtons = new QHBoxLayout;
    historyButtons->addStretch();
    historyButtons->addWidget(btRemove);
    history->addLayout(historyButtons);
    a->addLayout(fields, 0, 0);
    a->addLayout(history, 0, 1);
    a->setColumnStretch(0, 2);
    a->setColumnStretch(1, 3);

    btInclui =
        ui::button(this, "btInclui", QStringLiteral("&Inclui"), QStringLiteral("Novo horário"));
    btGrava =
        ui::button(this, "btGrava", QStringLiteral("&Grava"), QStringLiteral("Grava o horário"));
    btExclui =
        ui::button(this, "btExclui", QStringLiteral("&Exclui"), QStringLiteral("Exclui o horário"));
    btRetorna = ui::button(this, "btRetorna", QStringLiteral("&Retorna"));

    auto* top = new QHBoxLayout;
    auto* listBox = new QVBoxLayout;
    listBox->addWidget(new QLabel(QStringLiteral("Horários:"), this));
    listBox->addWidget(lbHorarios, 1);
    top->addLayout(listBox);
    top->addWidget(horario, 3);
    top->addWidget(regras, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btInclui);
    buttons->addWidget(btGrava);
    buttons->addWidget(btExclui);
    buttons->addStretch();
    buttons->addWidget(btRetorna);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    all->addWidget(atribuicao);

    // Any edit of the form leaves it modified.
    for (QLineEdit* e : {edCodigo, edDescricao, edTolMarcacao, edTolDia, edFaixasUtil,
                         edFaixasDescanso, edFaixasFeriado, edBancoMeses})
        connect(e, &QLineEdit::textEdited, this, &TfmHorarios::markModified);
    for (QLineEdit* e : edSemana)
        connect(e, &QLineEdit::textEdited, this, &TfmHorarios::markModified);
    for (QCheckBox* c : {cbNoturnoReduzido, cbProrrogacao, cbPreAssinalado})
        connect(c, &QCheckBox::toggled, this, &TfmHorarios::markModified);
    // Cell edits in the cycle table count as edits too. filling_ keeps the rows that showTexts and
    // cycleDaysChanged put in from counting.
    connect(grEscala, &QTableWidget::itemChanged, this, &TfmHorarios::markModified);
    connect(rbEscala, &QRadioButton::toggled, this, &TfmHorarios::kindChanged);
    connect(edDiasEscala, &QSpinBox::valueChanged, this, &TfmHorarios::cycleDaysChanged);
    connect(lbHorarios, &QListWidget::currentRowChanged, this, &TfmHorarios::listChanged);
    connect(cbHorario, &QComboBox::currentIndexChanged, this,
            &TfmHorarios::scheduleForAssignmentChanged);
    connect(btInclui, &QPushButton::clicked, this, &TfmHorarios::IncluiClick);
    // The bool GravaClick returns is dropped here; only settlePending uses it.
    connect(btGrava, &QPushButton::clicked, this, [this] { GravaClick(); });
    connect(btExclui, &QPushButton::clicked, this, &TfmHorarios::ExcluiClick);
    connect(btRetorna, &QPushButton::clicked, this, &TfmHorarios::reject);
    connect(Button1, &QPushButton::clicked, this, &TfmHorarios::Button1Click);
    connect(btAtribui, &QPushButton::clicked, this, &TfmHorarios::AtribuiClick);
    connect(btRemove, &QPushButton::clicked, this, &TfmHorarios::RemoveClick);

    // With no schedules stored, the window opens on a blank new schedule instead of an empty form.
    reloadList(QString());
    if (schedules_.isEmpty())
        IncluiClick();
    finishLayout(ui::Placement::ScreenCentre);
}

TfmHorarios::~TfmHorarios() = default;

// Only changes made by the operator count; while filling_ is set the form is being filled by the
// code itself.
void TfmHorarios::markModified() {
    if (!filling_)
        modified_ = true;
}

// Any failure leaves the list empty. A ScheduleError is told here, and a database error is told by
// tellingErrors, which then returns false. The schedule whose code equals select is shown; failing
// that, the first one; with none, the form is left as it was.
void TfmHorarios::reloadList(const QString& select) {
    filling_ = true;
    const bool ok = ui::tellingErrors(this, [&] {
        try {
            schedules_ = loadSchedules(dm_.database());
        } catch (const ScheduleError& e) {
            // A row changed by hand that no longer reads.
            schedules_.clear();
            ui::Prompter::current().error(this, e.text());
        }
    });
    if (!ok)
        schedules_.clear();
    lbHorarios->clear();
    cbHorario->clear();
    // With schedules A, B, C, select "B" gives row 1, and an unknown or empty select gives row 0.
    int row = schedules_.isEmpty() ? -1 : 0;
    for (int i = 0; i < schedules_.size(); ++i) {
        const Schedule& s = schedules_[i];
        auto* item = new QListWidgetItem(
            s.descricao.isEmpty() ? s.codigo : s.codigo + QStringLiteral(" - ") + s.descricao,
            lbHorarios);
        item->setData(Qt::UserRole, s.codigo);
        item->setToolTip(item->text());
        cbHorario->addItem(s.codigo, s.codigo);
        if (s.codigo == select)
            row = i;
    }
    filling_ = false;
    if (row >= 0) {
        selectInList(schedules_[row].codigo);
        showSchedule(schedules_[row]);
    }
    // Runs once more so edPosicao matches whatever schedule the combo ended on. An empty list
    // fires no further index change to do it.
    scheduleForAssignmentChanged();
}

void TfmHorarios::showSchedule(const Schedule& s) {
    // The code is the key of a stored schedule, so it stays read-only; a different code means a
    // new schedule through Inclui.
    current_ = s.codigo;
    showTexts(textsOf(s));
    edCodigo->setReadOnly(true);
    // Showing a schedule also preselects it in the assignment box below.
    cbHorario->setCurrentIndex(cbHorario->findData(s.codigo));
}

void TfmHorarios::showTexts(const ScheduleTexts& t) {
    filling_ = true;
    edCodigo->setText(t.codigo);
    edDescricao->setText(t.descricao);
    (t.cycle ? rbEscala : rbSemanal)->setChecked(true);
    pgDias->setCurrentIndex(t.cycle ? 1 : 0);
    for (size_t i = 0; i < 7; ++i)
        edSemana[i]->setText(t.cycle || t.week[i] == QLatin1String("-") ? QString() : t.week[i]);
    // A schedule with no cycle days still shows one "-" row. setValue resizes the table through
    // cycleDaysChanged, then every row is overwritten with the stored text.
    const QStringList days = t.cycleDays.isEmpty() ? QStringList{QStringLiteral("-")} : t.cycleDays;
    edDiasEscala->setValue(int(days.size()));
    grEscala->setRowCount(int(days.size()));
    for (int i = 0; i < days.size(); ++i)
        grEscala->setItem(i, 0, new QTableWidgetItem(days[i]));
    edTolMarcacao->setText(t.markTolerance);
    edTolDia->setText(t.dayTolerance);
    cbNoturnoReduzido->setChecked(t.reducedNight);
    cbProrrogacao->setChecked(t.nightExtension);
    cbPreAssinalado->setChecked(t.preassignedBreak);
    edFaixasUtil->setText(t.workdayBands);
    edFaixasDescanso->setText(t.restBands);
    edFaixasFeriado->setText(t.holidayBands);
    edBancoMeses->setText(t.hourBankMonths);
    filling_ = false;
    // Cleared last, because filling the widgets must not leave the form marked as edited.
    modified_ = false;
}

ScheduleTexts TfmHorarios::formTexts() const {
    ScheduleTexts t;
    t.codigo = edCodigo->text();
    t.descricao = edDescricao->text();
    t.cycle = rbEscala->isChecked();
    for (size_t i = 0; i < 7; ++i)
        t.week[i] = edSemana[i]->text();
    for (int i = 0; i < grEscala->rowCount(); ++i) {
        const QTableWidgetItem* item = grEscala->item(i, 0);
        t.cycleDays << (item ? item->text() : QString());
    }
    t.markTolerance = edTolMarcacao->text();
    t.dayTolerance = edTolDia->text();
    t.reducedNight = cbNoturnoReduzido->isChecked();
    t.nightExtension = cbProrrogacao->isChecked();
    t.preassignedBreak = cbPreAssinalado->isChecked();
    t.workdayBands = edFaixasUtil->text();
    t.restBands = edFaixasDescanso->text();
    t.holidayBands = edFaixasFeriado->text();
    t.hourBankMonths = edBancoMeses->text();
    return t;
}

// Ignores the row changes made while filling, and a click on the schedule already shown.
void TfmHorarios::listChanged() {
    if (filling_)
        return;
    const int row = lbHorarios->currentRow();
    const QString code =
        row >= 0 ? lbHorarios->item(row)->data(Qt::UserRole).toString() : QString();
    if (code.isEmpty() || code == current_)
        return;
    // Storing the pending changes reloads the list: the row is chosen again.
    const bool settled = settlePending();
    // Saving through settlePending reloads the list and selects the saved schedule, so the clicked
    // row is chosen again. When the save fails, the selection goes back to current_. For an
    // unsaved new schedule, current_ is empty and no row is selected.
    selectInList(settled ? code : current_);
    if (!settled)
        return;
    // Looks in schedules_ as it stands after settlePending, which a save may have reloaded.
    for (const Schedule& s : schedules_)
        if (s.codigo == code)
            showSchedule(s);
}

// A code with no row gives -1, which clears the selection. filling_ keeps listChanged from
// reacting to the row this sets.
void TfmHorarios::selectInList(const QString& code) {
    filling_ = true;
    int row = -1;
    for (int i = 0; i < lbHorarios->count(); ++i)
        if (lbHorarios->item(i)->data(Qt::UserRole).toString() == code)
            row = i;
    lbHorarios->setCurrentRow(row);
    filling_ = false;
}

void TfmHorarios::kindChanged() {
    pgDias->setCurrentIndex(rbEscala->isChecked() ? 1 : 0);
    markModified();
}

// Growing the cycle from 3 to 5 days adds rows 3 and 4 holding "-". Shrinking drops the trailing
// rows together with their text.
void TfmHorarios::cycleDaysChanged(int days) {
    const int before = grEscala->rowCount();
    grEscala->setRowCount(days);
    for (int i = before; i < days; ++i)
        grEscala->setItem(i, 0, new QTableWidgetItem(QStringLiteral("-")));
    markModified();
}

// Returns true when nothing is pending, and when the operator answers anything but Yes, which
// throws the edits away. It also returns true when the save succeeds. It returns false only when
// GravaClick refuses or fails, and the caller then keeps the form as it is.
bool TfmHorarios::settlePending() {
    if (!modified_)
        return true;
    if (ui::Prompter::current().confirm(this, QString::fromUtf8(registry::kNotSavedQuestion),
                                        ui::Buttons::YesNo) != ui::Answer::Yes) {
        modified_ = false;
        return true;
    }
    return GravaClick();
}

// current_ is cleared so GravaClick treats the form as new and checks the code against the ones
// stored. The row is cleared under filling_ so listChanged does not run.
void TfmHorarios::IncluiClick() {
    if (!settlePending())
        return;
    current_.clear();
    filling_ = true;
    lbHorarios->setCurrentRow(-1);
    filling_ = false;
    showTexts(ScheduleTexts{});
    edCodigo->setReadOnly(false);
    edCodigo->setFocus();
}

// A field error moves the focus to its widget. Week indexes are clamped to the seven day fields,
// and a cycle row is selected only if the table still has it.
bool TfmHorarios::GravaClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    Schedule s;
    try {
        s = scheduleFromTexts(formTexts());
    } catch (const ScheduleFieldError& e) {
        prompter.error(this, e.text());
        QWidget* focus = nullptr;
        switch (e.field) {
        case ScheduleField::Whole:
            break;
        case ScheduleField::Codigo:
            focus = edCodigo;
            break;
        case ScheduleField::Descricao:
            focus = edDescricao;
            break;
        case ScheduleField::Week:
            focus = edSemana[size_t(std::clamp(e.index, 0, 6))];
            break;
        case ScheduleField::Cycle:
            focus = grEscala;
            if (e.index < grEscala->rowCount())
                grEscala->setCurrentCell(e.index, 0);
            break;
        case ScheduleField::MarkTolerance:
            focus = edTolMarcacao;
            break;
        case ScheduleField::DayTolerance:
            focus = edTolDia;
            break;
        case ScheduleField::WorkdayBands:
            focus = edFaixasUtil;
            break;
        case ScheduleField::RestBands:
            focus = edFaixasDescanso;
            break;
        case ScheduleField::HolidayBands:
            focus = edFaixasFeriado;
            break;
        case ScheduleField::HourBank:
            focus = edBancoMeses;
            break;
        }
        if (focus)
            focus->setFocus();
        return false;
    }
    // A new code must not replace a schedule that already has it.
    if (current_.isEmpty())
        for (const Schedule& other : schedules_)
            if (other.codigo == s.codigo) {
                prompter.error(
                    this,
                    QStringLiteral("Já existe um horário com o código \"%1\".").arg(s.codigo));
                edCodigo->setFocus();
                return false;
            }
    bool stored = false;
    // A database error is told by tellingErrors, and stored stays false, so the form stays
    // modified.
    ui::tellingErrors(this, [&] {
        saveSchedule(dm_.database(), s);
        stored = true;
    });
    if (!stored)
        return false;
    modified_ = false;
    current_ = s.codigo;
    // The list is reloaded to pick up the new or renamed entry. The history is reloaded because
    // its description column is looked up in schedules_.
    reloadList(s.codigo);
    reloadHistory();
    return true;
}

void TfmHorarios::ExcluiClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    if (current_.isEmpty()) {
        prompter.information(this, QStringLiteral("Escolha na lista o horário a excluir."));
        return;
    }
    if (prompter.confirm(this, ui::kDeleteQuestion, ui::Buttons::OkCancel) != ui::Answer::Ok)
        return;
    bool removed = false;
    ui::tellingErrors(this, [&] {
        // A ScheduleError here is a refusal from removeSchedule, told to the operator; the
        // schedule and the form then stay as they were.
        try {
            removeSchedule(dm_.database(), current_);
            removed = true;
        } catch (const ScheduleError& e) {
            prompter.error(this, e.text());
        }
    });
    if (!removed)
        return;
    // modified_ is cleared first, so the IncluiClick below does not ask to save the edits of the
    // schedule just removed.
    modified_ = false;
    current_.clear();
    reloadList(QString());
    if (schedules_.isEmpty())
        IncluiClick();
}

void TfmHorarios::Button1Click() {
    const std::optional<registry::PickedEmployee> picked = registry::pickEmployee(dm_, this);
    if (!picked)
        return;
    // The history is reloaded for the employee just picked; the form above is left untouched.
    matricula_ = picked->matricula;
    edFuncionario->setText(matricula_ + QStringLiteral(" - ") + picked->nome);
    edFuncionario->setCursorPosition(0);
    reloadHistory();
}

void TfmHorarios::scheduleForAssignmentChanged() {
    const QString code = cbHorario->currentData().toString();
    bool cycle = false;
    // An unknown or empty code counts as weekly, so the position is forced to 1 and the field is
    // disabled.
    for (const Schedule& s : schedules_)
        if (s.codigo == code)
            cycle = s.kind == ScheduleKind::Cycle;
    // A weekly schedule has no position: it is always 1.
    if (!cycle)
        edPosicao->setText(QStringLiteral("1"));
    edPosicao->setEnabled(cycle);
}

// The table is emptied first, so it stays empty when there is no employee or the load fails.
void TfmHorarios::reloadHistory() {
    grHistorico->setRowCount(0);
    if (matricula_.isEmpty())
        return;
    QList<Assignment> history;
    if (!ui::tellingErrors(this, [&] { history = loadAssignments(dm_.database(), matricula_); }))
        return;
    grHistorico->setRowCount(int(history.size()));
    for (int i = 0; i < history.size(); ++i) {
        const Assignment& a = history[i];
        QString descricao;
        // The description comes from schedules_; a code no longer listed shows an empty
        // description.
        for (const Schedule& s : schedules_)
            if (s.codigo == a.codigo)
                descricao = s.descricao;
        auto* when = new QTableWidgetItem(dmy(a.validFrom));
        when->setData(Qt::UserRole, a.validFrom);
        grHistorico->setItem(i, 0, when);
        grHistorico->setItem(i, 1, new QTableWidgetItem(a.codigo));
        grHistorico->setItem(i, 2, new QTableWidgetItem(QString::number(a.position)));
        grHistorico->setItem(i, 3, new QTableWidgetItem(descricao));
    }
}

void TfmHorarios::AtribuiClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    if (matricula_.isEmpty()) {
        prompter.information(this, QString::fromUtf8(punches::kNoEmployeeText));
        return;
    }
    Assignment a;
    a.matricula = matricula_;
    a.codigo = cbHorario->currentData().toString();
    if (a.codigo.isEmpty()) {
        prompter.error(this, QStringLiteral("Nenhum horário cadastrado: grave um horário antes."));
        return;
    }
    const std::optional<QDate> from = ui::readMaskedDate(edVigencia->text());
    if (!from) {
        prompter.error(this, QStringLiteral("'%1' não é uma data válida.").arg(edVigencia->text()));
        edVigencia->setFocus();
        return;
    }
    a.validFrom = *from;
    bool ok = false;
    // The text is trimmed before parsing, so " 3 " gives 3. Only the form is checked here, not the
    // range.
    a.position = edPosicao->text().trimmed().toInt(&ok);
    if (!ok) {
        prompter.error(this, QStringLiteral("Posição na escala: informe um número inteiro."));
        edPosicao->setFocus();
        return;
    }
    // A row with the same start date asks first. Any answer but Yes stops, and Yes goes on to
    // assignSchedule with that same date.
    for (int i = 0; i < grHistorico->rowCount(); ++i)
        if (grHistorico->item(i, 0)->data(Qt::UserRole).toDate() == a.validFrom &&
            prompter.confirm(this,
                             QStringLiteral("O colaborador já tem o horário %1 a partir de %2. "
                                            "Substituir?")
                                 .arg(grHistorico->item(i, 1)->text(), dmy(a.validFrom)),
                             ui::Buttons::YesNo) != ui::Answer::Yes)
            return;
    ui::tellingErrors(this, [&] {
        try {
            assignSchedule(dm_.database(), a);
        } catch (const ScheduleError& e) {
            prompter.error(this, e.text());
        }
    });
    // Reloaded even after an error, so the table shows what is stored.
    reloadHistory();
}

void TfmHorarios::RemoveClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    const int row = grHistorico->currentRow();
    if (row < 0 || row >= grHistorico->rowCount()) {
        prompter.information(this, QStringLiteral("Escolha no histórico a linha a remover."));
        return;
    }
    if (prompter.confirm(this, ui::kDeleteQuestion, ui::Buttons::OkCancel) != ui::Answer::Ok)
        return;
    // The removal is keyed by matricula_ and the row's start date, taken from Qt::UserRole.
    const QDate from = grHistorico->item(row, 0)->data(Qt::UserRole).toDate();
    ui::tellingErrors(this, [&] { removeAssignment(dm_.database(), matricula_, from); });
    reloadHistory();
}

// Pending edits are settled before closing, and a failed save keeps the window open.
void TfmHorarios::reject() {
    if (settlePending())
        FixedDialog::reject();
}

} // namespace keldo::worktime

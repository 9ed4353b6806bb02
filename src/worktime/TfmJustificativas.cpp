/*
 * A dialog that keeps the justification codes and the justifications recorded for one employee,
 * all stored through the worktime functions on the data module's database. The upper group lists
 * the codes from codes_, copies the chosen one into its form, and stores or removes a code by what
 * is typed there. The lower group takes an employee from the registry search dialog and records a
 * justification for a date span, or for hours of the start day. It lists that employee's entries
 * in the same order as justifications_, so a row index picks the entry to remove. Every database
 * call runs inside telling, which shows the refusal and turns it into a false result.
 */
#include "TfmJustificativas.h"

#include "db/data_module.h"
#include "db/dataset.h"
#include "registry/TfmListaUser.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace keldo::worktime {
namespace {

using ui::button;

// Field of tbFuncs read for the employee's id once the search dialog is accepted.
const QString kMatricula = QStringLiteral("matricula");
// Asked both before removing a code and before removing an employee's entry.
constexpr const char* kDeleteQuestion = "Tem certeza que deseja apagar registro atual?";
constexpr const char* kRemovalReasonQuestion = "Motivo da exclusão:";
constexpr const char* kDoneText = "Processo concluído!";
// Every justification an employee has: the list is short.
const QDate kEver(1900, 1, 1);
// Paired with kEver as the bounds given to loadJustifications, so the load covers every date.
const QDate kNever(9999, 12, 31);

// Text for the boolean columns "Perde DSR" and "Banco" of the code list.
QString yesNo(bool b) {
    return b ? QStringLiteral("Sim") : QString::fromUtf8("Não");
}

// Flat, single-selection list whose last column stretches; for that reason the loaders resize
// every column but the last.
QTreeWidget* list(QWidget* parent, const char* name, const QStringList& headers) {
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setHeaderLabels(headers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->header()->setStretchLastSection(true);
    return t;
}

// maxLength caps the typed characters, while chars sets only the minimum width in average
// character widths, so the two may differ.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength, int chars) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars);
    return e;
}

// Shows 24-hour hours and minutes; LancaClick reads only hour() and minute(), so seconds never
// matter.
QTimeEdit* timePicker(QWidget* parent, const char* name, const QTime& time) {
    auto* t = new QTimeEdit(time, parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setDisplayFormat(QStringLiteral("HH:mm"));
    return t;
}

// Runs `work`, showing the operator what the rules or the engine refused.
template <class F> bool telling(QWidget* window, F&& work) {
    try {
        work();
        return true;
    } catch (const ScheduleError& e) {
        // Rule refusals carry their own text, shown unchanged in an error box.
        ui::Prompter::current().error(window, e.text());
    } catch (const db::Abort&) {
        // told by the rule that refused
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(window, e.text());
    }
    // False whenever one of the three caught types escaped, even if part of work had already run;
    // any other exception still reaches the caller.
    return false;
}

} // namespace

// Builds the code group, the entry group and the return button, then loads the codes. Because the
// load runs inside telling, a refused load shows its message and the dialog still opens with empty
// lists.
TfmJustificativas::TfmJustificativas(db::TDDados& dm, QWidget* parent)
    : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmJustificativas"));
    setWindowTitle(QStringLiteral("Justificativas"));

    // ---- codes
    auto* codigos = new QGroupBox(QString::fromUtf8("Códigos de justificativa"), this);
    codigos->setObjectName(QStringLiteral("GroupBox1"));
    lvCodigos =
        list(codigos, "lvCodigos",
             {QString::fromUtf8("Código"), QString::fromUtf8("Descrição"), QStringLiteral("Efeito"),
              QStringLiteral("Perde DSR"), QStringLiteral("Banco"), QStringLiteral("Evento")});
    lvCodigos->setMinimumSize(520, 130);
    // Also fires when loadCodes clears the list or reselects an item, so the form is refilled from
    // codes_ after each reload.
    connect(lvCodigos, &QTreeWidget::currentItemChanged, this, &TfmJustificativas::showCode);
    edCodigo = edit(codigos, "edCodigo", kJustificationCodeLength, 9);
    edCodigo->setToolTip(QString::fromUtf8("Código da justificativa, até 7 caracteres"));
    edDescricao = edit(codigos, "edDescricao", kJustificationNameLength, 30);
    cbEfeito = new QComboBox(codigos);
    cbEfeito->setObjectName(QStringLiteral("cbEfeito"));
    cbEfeito->addItem(QStringLiteral("abono"));
    cbEfeito->addItem(QStringLiteral("falta"));
    cbEfeito->setToolTip(QString::fromUtf8("abono: o tempo conta como trabalhado, mostrado à "
                                           "parte; falta: conta como falta não justificada"));
    // activated fires only on the operator's choice, not on the setCurrentIndex in showCode, so
    // showing a stored code never overwrites its own "Perde DSR" value.
    connect(cbEfeito, &QComboBox::activated, this, &TfmJustificativas::EfeitoChange);
    ckPerdeDsr = new QCheckBox(QStringLiteral("Perde o DSR da semana"), codigos);
    ckPerdeDsr->setObjectName(QStringLiteral("ckPerdeDsr"));
    ckBancoHoras = new QCheckBox(QStringLiteral("Desconta do banco de horas"), codigos);
    ckBancoHoras->setObjectName(QStringLiteral("ckBancoHoras"));
    edEvento = edit(codigos, "edEvento", kPayrollEventLength, 10);
    edEvento->setToolTip(QStringLiteral("Código do evento no programa da folha de pagamento"));
    btGravaCodigo = button(codigos, "btGravaCodigo", QStringLiteral("&Grava código"));
    connect(btGravaCodigo, &QPushButton::clicked, this, &TfmJustificativas::GravaCodigoClick);
    btExcluiCodigo = button(codigos, "btExcluiCodigo", QString::fromUtf8("E&xclui código"));
    connect(btExcluiCodigo, &QPushButton::clicked, this, &TfmJustificativas::ExcluiCodigoClick);

    auto* codeForm = new QFormLayout;
    codeForm->addRow(QString::fromUtf8("Código:"), edCodigo);
    codeForm->addRow(QString::fromUtf8("Descrição:"), edDescricao);
    codeForm->addRow(QStringLiteral("Efeito:"), cbEfeito);
    codeForm->addRow(QString(), ckPerdeDsr);
    codeForm->addRow(QString(), ckBancoHoras);
    codeForm->addRow(QStringLiteral("Evento da folha:"), edEvento);
    auto* codeButtons = new QHBoxLayout;
    codeButtons->addWidget(btGravaCodigo);
    codeButtons->addWidget(btExcluiCodigo);
    codeForm->addRow(codeButtons);
    auto* codeBox = new QHBoxLayout(codigos);
    codeBox->addWidget(lvCodigos, 1);
    codeBox->addLayout(codeForm);

    // ---- justifications of an employee
    auto* lancamentos = new QGroupBox(QString::fromUtf8("Lançamentos do colaborador"), this);
    lancamentos->setObjectName(QStringLiteral("GroupBox2"));
    edNome = new QLineEdit(lancamentos);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setReadOnly(true);
    edNome->setMinimumWidth(edNome->fontMetrics().averageCharWidth() * 40);
    btEscolhe = button(lancamentos, "SpeedButton1", QStringLiteral("..."),
                       QStringLiteral("Escolher o colaborador"));
    QFont bold = btEscolhe->font();
    bold.setBold(true);
    btEscolhe->setFont(bold);
    // Keeps the button just wide enough for "..." plus 24 pixels of padding.
    btEscolhe->setFixedWidth(btEscolhe->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                             24);
    connect(btEscolhe, &QPushButton::clicked, this, &TfmJustificativas::EscolheClick);
    cbCodigo = new QComboBox(lancamentos);
    cbCodigo->setObjectName(QStringLiteral("cbCodigo"));
    cbCodigo->setMinimumContentsLength(24);
    dtInicio = ui::datePicker(lancamentos, "dtInicio", QDate::currentDate());
    dtFim = ui::datePicker(lancamentos, "dtFim", QDate::currentDate());
    ckHorario = new QCheckBox(QString::fromUtf8("Só o horário"), lancamentos);
    ckHorario->setObjectName(QStringLiteral("ckHorario"));
    ckHorario->setToolTip(QString::fromUtf8("Justifica só um horário do dia inicial (atestado "
                                            "de algumas horas)"));
    hrInicio = timePicker(lancamentos, "hrInicio", QTime(8, 0));
    hrFim = timePicker(lancamentos, "hrFim", QTime(12, 0));
    // In hours mode the end date is disabled because LancaClick uses the start date as the end;
    // the call below starts the form in date-span mode.
    const auto spanShown = [this](bool on) {
        hrInicio->setEnabled(on);
        hrFim->setEnabled(on);
        dtFim->setEnabled(!on);
    };
    connect(ckHorario, &QCheckBox::toggled, this, spanShown);
    spanShown(false);
    edMotivo = edit(lancamentos, "edMotivo", kJustificationReasonLength, 40);
    edMotivo->setToolTip(QString::fromUtf8("Motivo (CID, número do atestado, portaria...)"));
    btLanca = button(lancamentos, "btLanca", QString::fromUtf8("&Lança"),
                     QString::fromUtf8("Lançar a justificativa para o colaborador"));
    connect(btLanca, &QPushButton::clicked, this, &TfmJustificativas::LancaClick);
    lvLancamentos =
        list(lancamentos, "lvLancamentos",
             {QString::fromUtf8("Código"), QString::fromUtf8("Período"), QStringLiteral("Motivo"),
              QStringLiteral("Operador"), QString::fromUtf8("Lançado em")});
    lvLancamentos->setMinimumHeight(130);
    btExcluiLancamento =
        button(lancamentos, "btExcluiLancamento", QString::fromUtf8("&Exclui lançamento"));
    connect(btExcluiLancamento, &QPushButton::clicked, this,
            &TfmJustificativas::ExcluiLancamentoClick);

    auto* who = new QHBoxLayout;
    who->addWidget(edNome, 1);
    who->addWidget(btEscolhe);
    auto* when = new QHBoxLayout;
    when->addWidget(dtInicio);
    when->addWidget(new QLabel(QString::fromUtf8("até"), lancamentos));
    when->addWidget(dtFim);
    when->addSpacing(12);
    when->addWidget(ckHorario);
    when->addWidget(hrInicio);
    when->addWidget(new QLabel(QString::fromUtf8("às"), lancamentos));
    when->addWidget(hrFim);
    when->addStretch();
    auto* form = new QFormLayout;
    // Alt+O presses "..." from the keyboard.
    auto* whoLabel = new QLabel(QStringLiteral("C&olaborador:"), lancamentos);
    whoLabel->setBuddy(btEscolhe);
    form->addRow(whoLabel, who);
    form->addRow(QString::fromUtf8("Justificativa:"), cbCodigo);
    form->addRow(QString::fromUtf8("Período:"), when);
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(edMotivo, 1);
    reasonRow->addWidget(btLanca);
    form->addRow(QStringLiteral("Motivo:"), reasonRow);
    auto* entryBox = new QVBoxLayout(lancamentos);
    entryBox->addLayout(form);
    entryBox->addWidget(lvLancamentos, 1);
    auto* entryButtons = new QHBoxLayout;
    entryButtons->addStretch();
    entryButtons->addWidget(btExcluiLancamento);
    entryBox->addLayout(entryButtons);

    btRetorna = button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btRetorna);

    auto* all = new QVBoxLayout(this);
    all->addWidget(codigos);
    all->addWidget(lancamentos, 1);
    all->addLayout(bottom);
    telling(this, [&] { loadCodes(); });
    finishLayout(ui::Placement::ScreenCentre, 900);
}

TfmJustificativas::~TfmJustificativas() = default;

// Remembers the code in the form and the code chosen in the combo before clearing, then restores
// both by code. A code that no longer exists is not found, so the list keeps no current item and
// the combo stays on the first code the reload added.
void TfmJustificativas::loadCodes() {
    const QString current = edCodigo->text().trimmed();
    const QString chosenCode = cbCodigo->currentData().toString();
    codes_ = loadJustificationCodes(dm_.database());
    lvCodigos->clear();
    cbCodigo->clear();
    for (const JustificationCode& c : codes_) {
        auto* item =
            new QTreeWidgetItem(lvCodigos, {c.codigo, c.descricao, effectText(c.efeito),
                                            yesNo(c.perdeDsr), yesNo(c.bancoHoras), c.evento});
        if (c.codigo == current)
            lvCodigos->setCurrentItem(item);
        cbCodigo->addItem(QStringLiteral("%1 - %2").arg(c.codigo, c.descricao), c.codigo);
    }
    // The last column stretches, so only the others are fitted to their contents.
    for (int c = 0; c < lvCodigos->columnCount() - 1; ++c)
        lvCodigos->resizeColumnToContents(c);
    // findData gives -1 when the remembered code is gone; the combo then keeps its current entry.
    if (const int i = cbCodigo->findData(chosenCode); i >= 0)
        cbCodigo->setCurrentIndex(i);
}

// Matches the selected row to codes_ by the text of its first column. A row with no match leaves
// the form as it was, and a null current item (as during clear) is ignored.
void TfmJustificativas::showCode() {
    const QTreeWidgetItem* item = lvCodigos->currentItem();
    if (!item)
        return;
    for (const JustificationCode& c : codes_)
        if (c.codigo == item->text(0)) {
            edCodigo->setText(c.codigo);
            edDescricao->setText(c.descricao);
            // Combo index 1 is "falta" and 0 is "abono", the order the constructor added them;
            // GravaCodigoClick maps them back the same way.
            cbEfeito->setCurrentIndex(c.efeito == JustificationEffect::Falta ? 1 : 0);
            ckPerdeDsr->setChecked(c.perdeDsr);
            ckBancoHoras->setChecked(c.bancoHoras);
            edEvento->setText(c.evento);
        }
}

void TfmJustificativas::EfeitoChange() {
    // The usual choice of each effect: an unjustified absence costs the rest.
    ckPerdeDsr->setChecked(cbEfeito->currentIndex() == 1);
}

// Builds the code from the trimmed form fields without checking them here. An empty or too long
// code is left to saveJustificationCode, whose refusal telling shows.
void TfmJustificativas::GravaCodigoClick() {
    JustificationCode c;
    c.codigo = edCodigo->text().trimmed();
    c.descricao = edDescricao->text().trimmed();
    c.efeito =
        cbEfeito->currentIndex() == 1 ? JustificationEffect::Falta : JustificationEffect::Abono;
    c.perdeDsr = ckPerdeDsr->isChecked();
    c.bancoHoras = ckBancoHoras->isChecked();
    c.evento = edEvento->text().trimmed();
    // Released before the information box, so the busy cursor does not stay over the message.
    ui::BusyCursor busy(btGravaCodigo);
    if (telling(this, [&] {
            saveJustificationCode(dm_.database(), c);
            // Reloading shows the stored code in both the list and the combo, and reselects it in
            // the list because the form still holds its code.
            loadCodes();
        })) {
        busy.release();
        ui::Prompter::current().information(this, QString::fromUtf8(kDoneText));
    }
}

// Removes the code typed in the form, not necessarily the row selected in the list; an empty code
// returns without asking.
void TfmJustificativas::ExcluiCodigoClick() {
    const QString code = edCodigo->text().trimmed();
    if (code.isEmpty())
        return;
    ui::Prompter& prompter = ui::Prompter::current();
    if (prompter.confirm(this, QString::fromUtf8(kDeleteQuestion), ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    telling(this, [&] {
        removeJustificationCode(dm_.database(), code);
        // These run only when the removal succeeded, since a refusal skips the rest of the lambda.
        // With the code field empty, loadCodes reselects nothing.
        edCodigo->clear();
        edDescricao->clear();
        edEvento->clear();
        loadCodes();
    });
}

// Opens tbFuncs if needed, runs the search dialog, and on acceptance takes id and name from the
// table's current row. A cancel keeps the previous employee and list.
void TfmJustificativas::EscolheClick() {
    db::Table& funcs = *dm_.tbFuncs;
    bool picked = false;
    telling(this, [&] {
        if (!funcs.isActive())
            funcs.open();
        {
            registry::TfmListaUser search(dm_, this);
            picked = search.exec() == QDialog::Accepted;
        }
        if (picked && funcs.isActive() && !funcs.isEmpty()) {
            matricula_ = funcs.fieldByName(kMatricula).asString();
            edNome->setText(QStringLiteral("%1 - %2").arg(
                matricula_, funcs.fieldByName(QStringLiteral("nome")).asString()));
            loadJustifications();
        }
    });
}

// Clears the list and justifications_ first, so with no employee both stay empty. Rows are added
// in the order of justifications_, which ExcluiLancamentoClick relies on to map a row index back
// to its entry.
void TfmJustificativas::loadJustifications() {
    lvLancamentos->clear();
    justifications_.clear();
    if (matricula_.isEmpty())
        return;
    justifications_ = worktime::loadJustifications(dm_.database(), matricula_, kEver, kNever);
    for (const Justification& j : justifications_)
        new QTreeWidgetItem(lvLancamentos,
                            {j.codigo, justificationPeriodText(j), j.motivo, j.operador,
                             j.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm"))});
    for (int c = 0; c < lvLancamentos->columnCount() - 1; ++c)
        lvLancamentos->resizeColumnToContents(c);
}

// Times become minutes since midnight; for example 08:00 to 12:00 gives spanFrom 480 and spanTo
// 720. Outside hours mode the span fields keep the defaults of Justification, and the end date
// comes from dtFim.
void TfmJustificativas::LancaClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    if (matricula_.isEmpty()) {
        prompter.warning(this, QStringLiteral("Selecione um colaborador!"));
        return;
    }
    Justification j;
    j.matricula = matricula_;
    // Empty when the combo holds no codes; refusing that is left to recordJustification.
    j.codigo = cbCodigo->currentData().toString();
    j.from = dtInicio->date();
    j.to = ckHorario->isChecked() ? j.from : dtFim->date();
    if (ckHorario->isChecked()) {
        j.spanFrom = hrInicio->time().hour() * 60 + hrInicio->time().minute();
        j.spanTo = hrFim->time().hour() * 60 + hrFim->time().minute();
    }
    // Taken untrimmed, unlike the code fields.
    j.motivo = edMotivo->text();
    j.operador = dm_.session().login;
    ui::BusyCursor busy(btLanca);
    // Set as soon as recordJustification returns, so the entry counts as recorded, with the reason
    // cleared and the message shown, even if the reload after it is refused.
    bool stored = false;
    // A closed day is refused like any other fault: "Período fechado até ...".
    telling(this, [&] {
        recordJustification(dm_.database(), j);
        stored = true;
        loadJustifications();
    });
    if (stored) {
        busy.release();
        edMotivo->clear();
        prompter.information(this, QString::fromUtf8(kDoneText));
    }
}

// Uses the selected row's index into justifications_; value() yields a default Justification if
// the index is out of range. The removal is identified by employee, start date and start minute,
// and it also passes the operator's login and the reason typed.
void TfmJustificativas::ExcluiLancamentoClick() {
    QTreeWidgetItem* item = lvLancamentos->currentItem();
    if (!item)
        return;
    // Copied before the dialogs so the entry removed is the one selected when the button was
    // pressed.
    const Justification j = justifications_.value(lvLancamentos->indexOfTopLevelItem(item));
    ui::Prompter& prompter = ui::Prompter::current();
    if (prompter.confirm(this, QString::fromUtf8(kDeleteQuestion), ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    const std::optional<QString> reason = prompter.askText(
        this, QString::fromUtf8(kRemovalReasonQuestion), kJustificationReasonLength);
    // Declining the reason dialog cancels the removal after the confirmation was already given.
    if (!reason)
        return;
    telling(this, [&] {
        removeJustification(dm_.database(), j.matricula, j.from, j.spanFrom, dm_.session().login,
                            *reason);
        // Runs only after a successful removal; the list then loses the removed row and the
        // indices match justifications_ again.
        loadJustifications();
    });
}

} // namespace keldo::worktime

/*
 * Builds the window that writes a message shown to employees over a date range. The "..." button
 * runs the employee search, keeps the picked matricula in matricula_ and shows the name. A double
 * click on the name clears the choice. "Confirma" treats an empty matricula_ as every employee and
 * asks first. It then packs matricula, dates and text into a MessageJob for writeMessages and
 * reports either the engine error or the done text.
 */
#include "TfmMens.h"

#include "TfmListaUser.h"
#include "db/data_module.h"
#include "messages.h"
#include "ui/prompter.h"

#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {

const QString kMatricula = QStringLiteral("matricula");

using ui::button;

} // namespace

TfmMens::TfmMens(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmMens"));
    setWindowTitle(QStringLiteral("Mensagens para colaboradores"));

    auto* colaborador = new QGroupBox(QStringLiteral("Colaborador"), this);
    colaborador->setObjectName(QStringLiteral("GroupBox2"));
    edNome = new QLineEdit(colaborador);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setReadOnly(true);
    edNome->setToolTip(QStringLiteral("Duplo Click p/ limpar o campo"));
    // Wide enough for about 40 average characters of the field's font.
    edNome->setMinimumWidth(edNome->fontMetrics().averageCharWidth() * 40);
    edNome->installEventFilter(this);
    btEscolhe = button(colaborador, "SpeedButton1", QStringLiteral("..."));
    QFont bold = btEscolhe->font();
    bold.setBold(true);
    btEscolhe->setFont(bold);
    // The button is as wide as the bold "..." text plus 24 pixels of padding.
    btEscolhe->setFixedWidth(btEscolhe->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                             24);
    connect(btEscolhe, &QPushButton::clicked, this, &TfmMens::EscolheClick);
    auto* who = new QHBoxLayout(colaborador);
    who->addWidget(edNome, 1);
    who->addWidget(btEscolhe);

    auto* periodo = new QGroupBox(QString::fromUtf8("Período"), this);
    periodo->setObjectName(QStringLiteral("GroupBox3"));
    dtInicio = ui::datePicker(periodo, "dtInicio", QDate::currentDate(),
                              QString::fromUtf8("Inicio do período para vizualização da mensagem "
                                                "para colaborador no módulo coleta "));
    dtFim = ui::datePicker(periodo, "dtFim", QDate::currentDate(),
                           QString::fromUtf8("Fim do período de vizualização da mensagem do "
                                             "colaborador no módulo coleta"));
    auto* when = new QFormLayout(periodo);
    when->addRow(QString::fromUtf8("Início:"), dtInicio);
    when->addRow(QStringLiteral("Fim:"), dtFim);

    auto* filtros = new QGroupBox(QStringLiteral("Filtros"), this);
    filtros->setObjectName(QStringLiteral("GroupBox1"));
    auto* filters = new QHBoxLayout(filtros);
    filters->addWidget(colaborador, 1);
    filters->addWidget(periodo);

    auto* mensagem = new QGroupBox(QStringLiteral("Mensagem"), this);
    mensagem->setObjectName(QStringLiteral("GroupBox4"));
    Memo1 = new QPlainTextEdit(mensagem);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setToolTip(QStringLiteral("Digite uma mensagem personalizada para o colaborador"));
    Memo1->setMinimumHeight(120);
    (new QVBoxLayout(mensagem))->addWidget(Memo1);

    btConfirma = button(this, "btConfirma", QStringLiteral("&Confirma"),
                        QStringLiteral("Confirmar a mensagem digitada para colaborador"));
    connect(btConfirma, &QPushButton::clicked, this, &TfmMens::ConfirmaClick);
    btRetorna = button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btConfirma);
    bottom->addWidget(btRetorna);

    auto* all = new QVBoxLayout(this);
    all->addWidget(filtros);
    all->addWidget(mensagem, 1);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);
}

TfmMens::~TfmMens() = default;

// The name field is read-only, so a double click is the only way to drop a chosen employee. The
// click is consumed.
bool TfmMens::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edNome && event->type() == QEvent::MouseButtonDblClick) {
        clearChoice();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

// An empty matricula_ is what ConfirmaClick reads as "all employees".
void TfmMens::clearChoice() {
    matricula_.clear();
    edNome->clear();
}

void TfmMens::EscolheClick() {
    db::Table& funcs = *dm_.tbFuncs;
    // The current matricula and index order are saved because the search moves tbFuncs and may
    // reorder it.
    const QString before = funcs.isActive() ? funcs.fieldByName(kMatricula).asString() : QString();
    const QString order = funcs.indexFieldNames();
    bool picked = false;
    {
        // The block destroys the search window before tbFuncs is read or reordered below.
        TfmListaUser search(dm_, this);
        picked = search.exec() == QDialog::Accepted;
    }
    try {
        // The picked row is read before anything can move the table.
        if (picked && funcs.isActive() && !funcs.isEmpty()) {
            // tbFuncs stays in the order the search left it.
            edNome->setText(funcs.fieldByName(QStringLiteral("nome")).asString());
            matricula_ = funcs.fieldByName(kMatricula).asString();
            return;
        }
        // Cancelling also drops any earlier choice. The table then goes back to where it was. For
        // example, if it stood on "0042" in name order, it switches to matricula order, findKey
        // finds "0042", and name order is restored.
        clearChoice();
        funcs.setIndexFieldNames(kMatricula);
        if (funcs.isActive())
            funcs.findKey({before});
        funcs.setIndexFieldNames(order);
    } catch (const db::Abort&) {
        // a rule refused a pending row and told the operator
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
    }
}

void TfmMens::ConfirmaClick() {
    ui::Prompter& prompter = ui::Prompter::current();
    // With no employee chosen, anything but Yes leaves without writing.
    if (matricula_.isEmpty() && prompter.confirm(this, QString::fromUtf8(kAllEmployeesQuestion),
                                                 ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    MessageJob job;
    job.matricula = matricula_;
    job.from = dtInicio->date();
    job.to = dtFim->date();
    job.text = Memo1->toPlainText();
    try {
        // The busy cursor lives only inside the try block, so it is restored before the catch
        // shows an error box.
        ui::BusyCursor busy(btConfirma);
        writeMessages(dm_, job);
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
        return;
    }
    // Reached only when writeMessages returned without a DbError.
    prompter.information(this, QString::fromUtf8(kDoneText));
}

} // namespace keldo::registry

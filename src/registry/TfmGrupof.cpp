/*
 * Builds the "Grupos de horários" window: three grids over data-module datasets, with dsFuncs on
 * tbFuncs for the employees, dsGrupof on qyGrupof for the bands already tied to an employee, and
 * dsFaixaH on tbFaixaH for every band. Typing in "Pesquisa" moves tbFuncs to the nearest row. The
 * "Ordem" choice is applied only when the focus leaves its group, which is caught through the
 * application-wide focusChanged signal. "Adiciona" pairs the current employee row with the current
 * band row. "Remove" takes both keys from the current qyGrupof row. Because the focus connection
 * is on qApp, the destructor has to cut it before the children are destroyed.
 */
#include "TfmGrupof.h"

#include "db/data_module.h"
#include "time_bands.h"
#include "ui/data_grid.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {

// Builds a grid under parent, bound to ds, that selects one whole row at a time. The name goes
// through fromLatin1, so it must be a Latin-1 literal.
ui::DBGrid* readOnlyGrid(QWidget* parent, const char* name, db::DataSource* ds,
                         const QString& hint) {
    auto* g = new ui::DBGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setToolTip(hint);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setDataSource(ds);
    return g;
}

using ui::button;

// The DataSource is a QObject child of owner and is freed with it. The dataset stays the data
// module's.
db::DataSource* source(QObject* owner, const char* name, db::DataSet* ds) {
    auto* s = new db::DataSource(owner);
    s->setObjectName(QString::fromLatin1(name));
    s->setDataSet(ds);
    return s;
}

} // namespace

TfmGrupof::TfmGrupof(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmGrupof"));
    setWindowTitle(QString::fromUtf8("Grupos de horários"));
    // The three sources belong to this dialog, while the tables and the query they show belong to
    // dm and outlive the window.
    dsFuncs = source(this, "dsFuncs", dm.tbFuncs);
    dsGrupof = source(this, "dsGrupof", dm.qyGrupof);
    dsFaixaH = source(this, "dsFaixaH", dm.tbFaixaH);

    auto* colaboradores = new QGroupBox(QStringLiteral("Colaboradores"), this);
    colaboradores->setObjectName(QStringLiteral("GroupBox1"));
    DBGrid1 = readOnlyGrid(colaboradores, "DBGrid1", dsFuncs,
                           QStringLiteral("Colaboradores cadastrados "));
    DBGrid1->setMinimumSize(380, 300);
    (new QVBoxLayout(colaboradores))->addWidget(DBGrid1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    connect(Edit1, &QLineEdit::textChanged, this, &TfmGrupof::Edit1Change);
    auto* pesquisa = new QLabel(QStringLiteral("Pesquisa"), this);
    pesquisa->setBuddy(Edit1);
    RadioGroup1 = new QGroupBox(QStringLiteral("Ordem"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setToolTip(QStringLiteral("Ordem da pesquisa de colaboradores"));
    rbNome = new QRadioButton(QStringLiteral("&Nome"), RadioGroup1);
    rbNome->setObjectName(QStringLiteral("RadioGroup1_0"));
    rbMatricula = new QRadioButton(QString::fromUtf8("&Matrícula"), RadioGroup1);
    rbMatricula->setObjectName(QStringLiteral("RadioGroup1_1"));
    rbNome->setChecked(true);
    auto* ordem = new QHBoxLayout(RadioGroup1);
    ordem->addWidget(rbNome);
    ordem->addWidget(rbMatricula);
    // A click in the group hands the focus to the search field; leaving the
    // group applies its order, so until then tbFuncs keeps the order it had.
    for (QRadioButton* rb : {rbNome, rbMatricula})
        connect(rb, &QRadioButton::clicked, this, [this] { Edit1->setFocus(); });
    // focusChanged is emitted for focus moves anywhere in the application, not only in this
    // window, so the slot itself filters down to leaving RadioGroup1.
    connect(qApp, &QApplication::focusChanged, this, &TfmGrupof::focusChanged);

    auto* faixasDoColaborador = new QGroupBox(QStringLiteral("Faixas para o colaborador"), this);
    faixasDoColaborador->setObjectName(QStringLiteral("GroupBox2"));
    DBGrid2 =
        readOnlyGrid(faixasDoColaborador, "DBGrid2", dsGrupof,
                     QString::fromUtf8("Faixas de horários já associadas para colaboradores"));
    // Only the band grid gets an explicit column list: just "descricao", headed "Descrição", 220
    // pixels wide.
    DBGrid2->setColumns({{QStringLiteral("descricao"), QString::fromUtf8("Descrição"), 220}});
    (new QVBoxLayout(faixasDoColaborador))->addWidget(DBGrid2);

    btRemove =
        button(this, "btRemove", QStringLiteral("&Remove"),
               QString::fromUtf8("Remove a faixa de horário já associada para o funcionário"));
    btAdiciona =
        button(this, "btAdiciona", QStringLiteral("&Adiciona"),
               QString::fromUtf8("Adiciona uma faixa de horário disponível para funcionário"));
    connect(btRemove, &QPushButton::clicked, this, &TfmGrupof::RemoveClick);
    connect(btAdiciona, &QPushButton::clicked, this, &TfmGrupof::AdicionaClick);

    auto* disponiveis = new QGroupBox(QString::fromUtf8("Faixas disponíveis"), this);
    disponiveis->setObjectName(QStringLiteral("GroupBox3"));
    DBGrid3 = readOnlyGrid(disponiveis, "DBGrid3", dsFaixaH,
                           QString::fromUtf8("Faixa de horários disponíveis para associações"));
    (new QVBoxLayout(disponiveis))->addWidget(DBGrid3);

    btRetorna = button(this, "btRetorna", QStringLiteral("R&etorna"));
    // "Retorna" only accepts. Each band change was already made when its button was pressed.
    connect(btRetorna, &QPushButton::clicked, this, &QDialog::accept);

    auto* search = new QHBoxLayout;
    search->addWidget(pesquisa);
    search->addWidget(Edit1, 1);
    search->addWidget(RadioGroup1);
    auto* left = new QVBoxLayout;
    left->addWidget(colaboradores, 1);
    left->addLayout(search);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btRemove);
    buttons->addWidget(btAdiciona);
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btRetorna);
    auto* right = new QVBoxLayout;
    right->addWidget(faixasDoColaborador, 1);
    right->addLayout(buttons);
    right->addWidget(disponiveis, 1);
    right->addLayout(bottom);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right, 1);
    finishLayout(ui::Placement::ScreenCentre);
}

// Without this disconnect, destroying RadioGroup1's buttons could fire focusChanged and run
// RadioGroup1Exit on a window already half torn down.
TfmGrupof::~TfmGrupof() {
    // The children go after this destructor, and their going moves the focus.
    disconnect(qApp, nullptr, this, nullptr);
}

// The whole field text is searched on each change, in tbFuncs' current index order. A closed table
// is left alone instead of raising an engine error on each keystroke.
void TfmGrupof::Edit1Change(const QString& text) {
    db::Table& funcs = *dm_.tbFuncs;
    if (funcs.isActive())
        ui::tellingErrors(this, [&] { funcs.findNearest({text}); });
}

// The index is set even on a closed table, but the move to the first row happens only on an open
// one. If Edit1 held text, clearing it fires Edit1Change once more with the empty text.
void TfmGrupof::RadioGroup1Exit() {
    db::Table& funcs = *dm_.tbFuncs;
    ui::tellingErrors(this, [&] {
        funcs.setIndexFieldNames(rbMatricula->isChecked() ? QStringLiteral("matricula")
                                                          : QStringLiteral("nome"));
        if (funcs.isActive())
            funcs.first();
    });
    Edit1->clear();
}

// Moving between "Nome" and "Matrícula" stays inside the group and applies nothing. A null now,
// when the focus leaves the application, counts as outside, so the order is applied then too.
void TfmGrupof::focusChanged(QWidget* old, QWidget* now) {
    const auto inGroup = [this](QWidget* w) { return w && RadioGroup1->isAncestorOf(w); };
    if (inGroup(old) && !inGroup(now))
        RadioGroup1Exit();
}

void TfmGrupof::AdicionaClick() {
    // With no employee or no band there is no pair to add.
    if (dm_.tbFuncs->isEmpty() || dm_.tbFaixaH->isEmpty())
        return;
    // Both keys are read as strings from the two current rows. For example, employee matricula
    // "0042" and band Cod_faixa "3" become addBandToEmployee(dm_, "0042", "3").
    ui::tellingErrors(this, [&] {
        addBandToEmployee(dm_, dm_.tbFuncs->fieldByName(QStringLiteral("matricula")).asString(),
                          dm_.tbFaixaH->fieldByName(QStringLiteral("Cod_faixa")).asString());
    });
}

// The pair comes from the current qyGrupof row, not from tbFuncs. The query may be closed, so it
// is checked for being active before its fields are read.
void TfmGrupof::RemoveClick() {
    db::Query& bands = *dm_.qyGrupof;
    if (!bands.isActive() || bands.isEmpty())
        return;
    ui::tellingErrors(this, [&] {
        removeBandFromEmployee(dm_, bands.fieldByName(QStringLiteral("matricula")).asString(),
                               bands.fieldByName(QStringLiteral("cod_faixa")).asString());
    });
}

} // namespace keldo::registry

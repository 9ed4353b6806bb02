/*
 * Builds the "Feriados" dialog: a grid and a "Lançamentos" form both bound to one data source over
 * the module's tbFeriados, so they always show the same current row. A navigator moves over that
 * source. A year field and "&Processar" hand the typed year to generateHolidays after a Yes/No
 * question. Any error in that generation is shown by ui::tellingErrors instead of escaping the
 * click.
 */
#include "TfmFeriados.h"

#include "db/data_module.h"
#include "holidays.h"
#include "ui/bound_controls.h"
#include "ui/data_grid.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {
// The date mask, shared by the grid's Dia column and the edDia field so that both take the same
// form.
const QString kDateMask = QStringLiteral("!99/99/0000;1;_");
}

TfmFeriados::TfmFeriados(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmFeriados"));
    setWindowTitle(QStringLiteral("Feriados"));
    dsFeriados = new db::DataSource(this);
    dsFeriados->setObjectName(QStringLiteral("dsFeriados"));
    dsFeriados->setDataSet(dm.tbFeriados);

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("Feriados Cadastrados no sistema"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setDataSource(dsFeriados);
    // The Dia column is 90 wide and uses the date mask, and Descrição is 200 wide. Editing in the
    // grid changes the same row as the form below.
    DBGrid1->setColumns({{QStringLiteral("dia"), QStringLiteral("Dia"), 90, kDateMask},
                         {QStringLiteral("descricao"), QString::fromUtf8("Descrição"), 200}});
    DBGrid1->setEditable(true);
    DBGrid1->setMinimumSize(340, 220);

    auto* lancamentos = new QGroupBox(QString::fromUtf8("Lançamentos"), this);
    lancamentos->setObjectName(QStringLiteral("GroupBox1"));
    edDia = ui::bound<ui::DBEdit>(lancamentos, "edDia", dsFeriados, "dia",
                                  QStringLiteral("Dia do feriado"));
    edDia->setEditMask(kDateMask);
    edDescricao = ui::bound<ui::DBEdit>(lancamentos, "edDescricao", dsFeriados, "descricao",
                                        QString::fromUtf8("Descrição do feriado"));
    auto* form = new QFormLayout(lancamentos);
    form->addRow(QStringLiteral("Dia"), edDia);
    form->addRow(QString::fromUtf8("Descrição"), edDescricao);

    btProcessar = ui::button(this, "btProcessar", QStringLiteral("&Processar"));
    btProcessar->setToolTip(
        QString::fromUtf8("Processa os feriados referêntes ao ano selecionado "));
    connect(btProcessar, &QPushButton::clicked, this, &TfmFeriados::ProcessarClick);
    // The year field starts at the current year, so pressing "&Processar" without typing generates
    // this year's holidays.
    edAno = new ui::MaskEdit(QStringLiteral("!0000;1;_"), this);
    edAno->setObjectName(QStringLiteral("edAno"));
    edAno->setToolTip(QString::fromUtf8("Ano de referência para o processamento dos feriados"));
    edAno->setText(QString::number(QDate::currentDate().year()));
    auto* gerar = new QHBoxLayout;
    gerar->addWidget(btProcessar);
    gerar->addWidget(new QLabel(QStringLiteral("Gerar feriados do ano de"), this));
    gerar->addWidget(edAno);
    gerar->addStretch();

    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setVisibleButtons(
        {ui::NavButton::First, ui::NavButton::Prior, ui::NavButton::Next, ui::NavButton::Last,
         ui::NavButton::Insert, ui::NavButton::Delete, ui::NavButton::Post, ui::NavButton::Cancel});
    DBNavigator1->setDataSource(dsFeriados);
    // After Insert, focus goes to the day, the first field of a new holiday.
    connect(DBNavigator1, &ui::DBNavigator::clicked, this, [this](ui::NavButton b) {
        if (b == ui::NavButton::Insert)
            edDia->setFocus();
    });

    // Closing asks nothing: a pending row stays in the shared table, for its
    // next move to store or drop.
    btRetorna = ui::button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    bottom->addWidget(btRetorna);
    auto* all = new QVBoxLayout(this);
    all->addWidget(DBGrid1, 1);
    all->addWidget(lancamentos);
    all->addLayout(gerar);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);
}

TfmFeriados::~TfmFeriados() = default;

// Any answer but Yes leaves the table as it is. The year is passed as the text the field holds.
void TfmFeriados::ProcessarClick() {
    if (ui::Prompter::current().confirm(this, holidayQuestion(edAno->text()), ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    // The busy cursor lives only inside the lambda, so it is back to normal before tellingErrors
    // shows any error.
    ui::tellingErrors(this, [&] {
        ui::BusyCursor busy(btProcessar);
        generateHolidays(dm_, edAno->text());
    });
}

} // namespace keldo::registry

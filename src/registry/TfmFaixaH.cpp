/*
 * Builds the "Faixas de Horários" dialog over the module's tbFaixaH: a read-only code, an
 * upper-case description, start and end times, and eight day check boxes, all bound to one data
 * source owned by the window. The navigator moves over that same source. "&Retorna" only accepts,
 * and the window keeps no reference to the module after construction.
 */
#include "TfmFaixaH.h"

#include "db/data_module.h"
#include "ui/bound_controls.h"
#include "ui/navigator.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {
// One edit mask shared by the start and end time fields.
const QString kTimeMask = QStringLiteral("!90:00;1;_");
}

TfmFaixaH::TfmFaixaH(db::TDDados& dm, QWidget* parent) : FixedDialog(parent) {
    setObjectName(QStringLiteral("fmFaixaH"));
    setWindowTitle(QString::fromUtf8("Faixas de Horários"));
    dsFaixaH = new db::DataSource(this);
    dsFaixaH->setObjectName(QStringLiteral("dsFaixaH"));
    dsFaixaH->setDataSet(dm.tbFaixaH);

    // The code is shown read-only and is reached only by a click; a new band gets it from the data
    // module.
    edCodigo = ui::bound<ui::DBEdit>(this, "edCodigo", dsFaixaH, "Cod_faixa",
                                     QString::fromUtf8("Código da Faixa de Horário"));
    edCodigo->setReadOnly(true);
    edCodigo->setFocusPolicy(Qt::ClickFocus);
    edDescricao = ui::bound<ui::DBEdit>(this, "edDescricao", dsFaixaH, "Descricao",
                                        QString::fromUtf8("Descrição da faixa de Horário"));
    // The description is typed in upper case.
    edDescricao->setUpperCase(true);
    edDescricao->setMinimumWidth(edDescricao->fontMetrics().averageCharWidth() * 32);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Código"), edCodigo);
    form->addRow(QString::fromUtf8("Descrição"), edDescricao);

    auto* periodo = new QGroupBox(QStringLiteral("Período (hora:minuto)"), this);
    periodo->setObjectName(QStringLiteral("GroupBox1"));
    auto* edHoraini =
        ui::bound<ui::DBEdit>(periodo, "edHoraini", dsFaixaH, "Horaini",
                              QString::fromUtf8("Período inicial para faixa de horário"));
    auto* edHorafim =
        ui::bound<ui::DBEdit>(periodo, "edHorafim", dsFaixaH, "Horafim",
                              QString::fromUtf8("Período final para faixa de horário"));
    // Both time fields take the same mask, so start and end are typed in the same shape.
    for (ui::DBEdit* e : {edHoraini, edHorafim})
        e->setEditMask(kTimeMask);
    auto* times = new QFormLayout(periodo);
    times->addRow(QString::fromUtf8("Início"), edHoraini);
    times->addRow(QStringLiteral("Fim"), edHorafim);

    auto* dias = new QGroupBox(QStringLiteral("Dias Permitidos"), this);
    dias->setObjectName(QStringLiteral("GroupBox2"));
    // Each entry gives a box's caption, its object name and its field; the field names carry no
    // accents, unlike the captions.
    const struct {
        const char* caption;
        const char* name;
        const char* field;
    } days[] = {{"Domingo", "cbDomingo", "Domingo"}, {"Segunda", "cbSegunda", "Segunda"},
                {"Terça", "cbTerca", "Terca"},       {"Quarta", "cbQuarta", "Quarta"},
                {"Quinta", "cbQuinta", "Quinta"},    {"Sexta", "cbSexta", "Sexta"},
                {"Sábado", "cbSabado", "Sabado"},    {"Feriado", "cbFeriado", "Feriado"}};
    auto* grid = new QGridLayout(dias);
    int i = 0;
    for (const auto& d : days) {
        auto* cb = ui::bound<ui::DBCheckBox>(dias, QString::fromUtf8(d.caption),
                                             QString::fromLatin1(d.name), dsFaixaH,
                                             QString::fromLatin1(d.field));
        // The eight boxes fill a grid four wide, so i / 4 is the row and i % 4 the column; for
        // example Sexta, at i = 5, sits at row 1, column 1, and Feriado, at i = 7, at row 1,
        // column 3.
        grid->addWidget(cb, i / 4, i % 4);
        ++i;
    }

    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setDataSource(dsFaixaH);
    DBNavigator1->setHint(ui::NavButton::First, QStringLiteral("Primeiro"));
    DBNavigator1->setHint(ui::NavButton::Last, QString::fromUtf8("Último"));
    // After Insert, focus goes to the description, because the code field can't be typed.
    connect(DBNavigator1, &ui::DBNavigator::clicked, this, [this](ui::NavButton b) {
        if (b == ui::NavButton::Insert)
            edDescricao->setFocus();
    });

    // An unsaved band goes with the table, which the menu entry closes.
    btRetorna = ui::button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    bottom->addWidget(btRetorna);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(periodo);
    all->addWidget(dias);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);
}

TfmFaixaH::~TfmFaixaH() = default;

} // namespace keldo::registry

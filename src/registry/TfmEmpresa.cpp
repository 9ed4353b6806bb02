/*
 * Builds the "Empresas" dialog: five edits bound to the data module's tbEmpresas through a data
 * source owned by the window, a navigator over the same source, and "&Retorna". Both "&Retorna"
 * and any other close go through saveOrDropPending on tbEmpresas, and the dialog closes only when
 * that call returns true.
 */
#include "TfmEmpresa.h"

#include "db/data_module.h"
#include "registry_windows.h"
#include "ui/bound_controls.h"
#include "ui/navigator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::registry {

TfmEmpresa::TfmEmpresa(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmEmpresa"));
    setWindowTitle(QStringLiteral("Empresas"));
    dsEmpresas = new db::DataSource(this);
    dsEmpresas->setObjectName(QStringLiteral("dsEmpresas"));
    dsEmpresas->setDataSet(dm.tbEmpresas);

    // The code is read-only and takes focus only on a click, so Tab passes over it and goes to the
    // name.
    edCodigo = ui::bound<ui::DBEdit>(this, "edCodigo", dsEmpresas, "codigo",
                                     QStringLiteral("Código da empresa "));
    edCodigo->setReadOnly(true);
    edCodigo->setFocusPolicy(Qt::ClickFocus);
    edNome = ui::bound<ui::DBEdit>(this, "edNome", dsEmpresas, "nome",
                                   QStringLiteral("Nome da Empresa"));
    auto* edCgc = ui::bound<ui::DBEdit>(this, "edCgc", dsEmpresas, "Cgc");
    auto* edEndereco = ui::bound<ui::DBEdit>(this, "edEndereco", dsEmpresas, "Endereco");
    auto* edCidade = ui::bound<ui::DBEdit>(this, "edCidade", dsEmpresas, "Cidade");
    // About fifty average characters wide; the form's other fields take their width from this one.
    edNome->setMinimumWidth(edNome->fontMetrics().averageCharWidth() * 50);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Código"), edCodigo);
    form->addRow(QStringLiteral("Nome"), edNome);
    form->addRow(QStringLiteral("Cnpj"), edCgc);
    form->addRow(QString::fromUtf8("Endereço"), edEndereco);
    form->addRow(QStringLiteral("Cidade"), edCidade);

    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setVisibleButtons(
        {ui::NavButton::First, ui::NavButton::Prior, ui::NavButton::Next, ui::NavButton::Last,
         ui::NavButton::Insert, ui::NavButton::Delete, ui::NavButton::Post, ui::NavButton::Cancel});
    DBNavigator1->setDataSource(dsEmpresas);

    btRetorna = ui::button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &TfmEmpresa::RetornaClick);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    bottom->addWidget(btRetorna);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);
    // Focus starts on the name, the first field that can be typed.
    edNome->setFocus();
}

TfmEmpresa::~TfmEmpresa() = default;

// When saveOrDropPending returns false, the dialog stays open on the pending row.
void TfmEmpresa::RetornaClick() {
    if (saveOrDropPending(this, *dm_.tbEmpresas))
        accept();
}

void TfmEmpresa::reject() {
    if (saveOrDropPending(this, *dm_.tbEmpresas))
        FixedDialog::reject();
}

} // namespace keldo::registry

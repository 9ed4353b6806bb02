/*
 * Builds the siren activation dialog: eight day boxes, a time and a duration feed the add button,
 * which turns them into one SirenActivation and hands it to addSirenActivation, while the grid
 * shows tbSirene through dsSirene and the delete button removes that table's current record. The
 * editors are only read when the add button is pressed, so what they show need not match the
 * grid's row. Errors from adding or deleting go through ui::tellingErrors with this dialog as the
 * parent, so a failure there does not leave the constructor or the click handler.
 */
#include "TfmSirene.h"

#include "db/data_module.h"
#include "siren.h"
#include "ui/data_grid.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace keldo::registry {

TfmSirene::TfmSirene(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmSirene"));
    setWindowTitle(QStringLiteral("Acionamentos de sirene"));
    dsSirene = new db::DataSource(this);
    dsSirene->setObjectName(QStringLiteral("dsSirene"));
    // The grid and the delete button share tbSirene through this source, so the row highlighted in
    // the grid is the record ExcluiClick deletes.
    dsSirene->setDataSet(dm.tbSirene);

    auto* dias = new QGroupBox(QStringLiteral("Dias de acionamento"), this);
    dias->setObjectName(QStringLiteral("GroupBox1"));
    const struct {
        const char* caption;
        const char* name;
    } boxes[] = {{"Domingo", "cbDomingo"}, {"Segunda", "cbSegunda"},  {"Terça", "cbTerca"},
                 {"Quarta", "cbQuarta"},   {"Quinta", "cbQuinta"},    {"Sexta", "cbSexta"},
                 {"Sábado", "cbSabado"},   {"Feriados", "cbFeriados"}};
    auto* grid = new QGridLayout(dias);
    for (int i = 0; i < kSirenDays; ++i) {
        days_[i] = new QCheckBox(QString::fromUtf8(boxes[i].caption), dias);
        days_[i]->setObjectName(QString::fromLatin1(boxes[i].name));
        // Four boxes per row: box i goes to row i / 4, column i % 4, so Sexta (i = 5) lands in row
        // 1, column 1, and grid row 2 stays free for the time and duration line.
        grid->addWidget(days_[i], i / 4, i % 4);
    }
    edHora = new ui::MaskEdit(QStringLiteral("!90:00;1;_"), dias);
    edHora->setObjectName(QStringLiteral("edHora"));
    edHora->setText(QStringLiteral("00:00"));
    // The width is the advance of a full time text plus 16 pixels for the frame, so the field fits
    // its value without stretching across the group box.
    edHora->setMaximumWidth(edHora->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 16);
    edDuracao = new QLineEdit(QStringLiteral("5"), dias);
    edDuracao->setObjectName(QStringLiteral("edDuracao"));
    // Sized for five digits in the same way as the time field; the text is passed on unchecked, so
    // a non-numeric duration only fails later, inside addSirenActivation.
    edDuracao->setMaximumWidth(edDuracao->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                               16);
    auto* when = new QHBoxLayout;
    when->addWidget(new QLabel(QStringLiteral("Hora"), dias));
    when->addWidget(edHora);
    when->addSpacing(12);
    when->addWidget(new QLabel(QString::fromUtf8("Duração"), dias));
    when->addWidget(edDuracao);
    when->addWidget(new QLabel(QStringLiteral("segundos"), dias));
    when->addStretch();
    grid->addLayout(when, 2, 0, 1, 4);

    const QString hint = QString::fromUtf8(kSirenHint);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // Both tool buttons carry the same equipment hint as their tooltip.
    SpeedButton1->setToolTip(hint);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmSirene::AdicionaClick);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton2->setToolTip(hint);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmSirene::ExcluiClick);
    auto* side = new QVBoxLayout;
    side->addWidget(SpeedButton1);
    side->addWidget(SpeedButton2);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(dias, 1);
    top->addLayout(side);

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setDataSource(dsSirene);
    DBGrid1->setColumns({{QStringLiteral("Descricao"), QString::fromUtf8("Descrição"), 260},
                         {QStringLiteral("Hora"), QStringLiteral("Hora"), 60},
                         {QStringLiteral("Duracao"), QString::fromUtf8("Duração"), 70}});
    DBGrid1->setMinimumSize(440, 200);

    btOk = ui::button(this, "BitBtn1", QStringLiteral("OK"));
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btOk);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(DBGrid1, 1);
    all->addLayout(bottom);
    // Called after every child and layout exists, so the dialog is sized and centred on the screen
    // with its final contents.
    finishLayout(ui::Placement::ScreenCentre);
}

TfmSirene::~TfmSirene() = default;

// Copies the editors' current state into a fresh activation, one flag per day box in the same
// order as the boxes were created.
void TfmSirene::AdicionaClick() {
    SirenActivation a;
    a.hora = edHora->text();
    a.duracao = edDuracao->text();
    for (int i = 0; i < kSirenDays; ++i)
        a.days[i] = days_[i]->isChecked();
    // The lambda captures `a` by reference; this is sound because tellingErrors runs it before
    // this method returns.
    ui::tellingErrors(this, [&] { addSirenActivation(dm_, a); });
}

void TfmSirene::ExcluiClick() {
    // Deletes whatever record tbSirene is on, which is the row the grid shows as current.
    ui::tellingErrors(this, [&] { dm_.tbSirene->deleteRecord(); });
}

} // namespace keldo::registry

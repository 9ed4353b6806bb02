/*
 * Implements the employee search over tbFuncs. The constructor puts the table in name order before
 * binding the grid. Text typed in "Pesquisa" moves the table with findNearest, and the "Ordem"
 * group sets the index when the focus leaves it. An event filter on the field and the grid turns
 * Enter into accept() and sends printable keys typed in the grid back to the field. pickEmployee
 * wraps one run of the dialog and reads matricula and nome from whatever row tbFuncs is left on.
 */
#include "TfmListaUser.h"

#include "db/data_module.h"
#include "ui/data_grid.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {
const QString kNameOrder = QStringLiteral("nome");
const QString kMatriculaOrder = QStringLiteral("matricula");

bool isEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}
} // namespace

TfmListaUser::TfmListaUser(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmListaUser"));
    setWindowTitle(QStringLiteral("Colaboradores"));
    // Put in name order before the grid reads it, so it reads once.
    ui::tellingErrors(this, [&] { dm.tbFuncs->setIndexFieldNames(kNameOrder); });
    dsFuncs = new db::DataSource(this);
    dsFuncs->setObjectName(QStringLiteral("dsFuncs"));
    dsFuncs->setDataSet(dm.tbFuncs);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(kSearchLength);
    Edit1->setToolTip(QString::fromUtf8("Informe nome do colaborador ou sua matrícula"));
    // The filter is what turns Enter in the field into a pick.
    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &TfmListaUser::Edit1Change);
    auto* label = new QLabel(QStringLiteral("Pesquisa"), this);
    label->setBuddy(Edit1);

    RadioGroup1 = new QGroupBox(QStringLiteral("Ordem"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    rbNome = new QRadioButton(QStringLiteral("Nome"), RadioGroup1);
    rbNome->setObjectName(QStringLiteral("RadioGroup1_0"));
    rbMatricula = new QRadioButton(QString::fromUtf8("Matrícula"), RadioGroup1);
    rbMatricula->setObjectName(QStringLiteral("RadioGroup1_1"));
    rbNome->setChecked(true);
    auto* ordem = new QHBoxLayout(RadioGroup1);
    ordem->addWidget(rbNome);
    ordem->addWidget(rbMatricula);
    // A click in the group hands the focus back to the search field, and
    // leaving the group is what applies its order.
    for (QRadioButton* rb : {rbNome, rbMatricula})
        connect(rb, &QRadioButton::clicked, this, [this] { Edit1->setFocus(); });
    connect(qApp, &QApplication::focusChanged, this, &TfmListaUser::focusChanged);

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("Duplo click para selecionar"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setDataSource(dsFuncs);
    DBGrid1->installEventFilter(this);
    DBGrid1->setMinimumSize(560, 300);
    // A double click on any cell accepts the row that is current at that moment.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { accept(); });

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(Edit1, 1);
    top->addWidget(RadioGroup1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(DBGrid1, 1);
    finishLayout(ui::Placement::ScreenCentre);
    // The focus starts in the search field, so the operator can type at once.
    Edit1->setFocus();
}

TfmListaUser::~TfmListaUser() {
    // The children go after this destructor, and their going moves the focus.
    disconnect(qApp, nullptr, this, nullptr);
}

// A closed table is skipped silently, so typing does nothing until it is open.
void TfmListaUser::Edit1Change(const QString& text) {
    db::Table& funcs = *dm_.tbFuncs;
    if (!funcs.isActive())
        return;
    ui::tellingErrors(this, [&] { funcs.findNearest({text}); });
}

// The order is set even when tbFuncs is closed, but the move to the first row needs it open.
// Clearing Edit1 afterwards fires Edit1Change again if the field held text.
void TfmListaUser::RadioGroup1Exit() {
    db::Table& funcs = *dm_.tbFuncs;
    ui::tellingErrors(this, [&] {
        funcs.setIndexFieldNames(rbMatricula->isChecked() ? kMatriculaOrder : kNameOrder);
        if (funcs.isActive())
            funcs.first();
    });
    Edit1->clear();
}

void TfmListaUser::focusChanged(QWidget* old, QWidget* now) {
    const auto inGroup = [this](QWidget* w) { return w && RadioGroup1->isAncestorOf(w); };
    if (inGroup(old) && !inGroup(now))
        RadioGroup1Exit();
}

// Enter or Return in either watched widget accepts and is consumed, so it does not reach the
// dialog's default-button handling as well. A printable key typed in the grid, for example "a",
// moves the focus to Edit1 and is consumed there, so that "a" is not inserted into the field.
// Arrows and other keys with no printable text go on to the grid.
bool TfmListaUser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return FixedDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (isEnter(e) && (watched == Edit1 || watched == DBGrid1)) {
        accept();
        return true;
    }
    // A typed key in the grid sends the operator back to the search field;
    // the keys that move through the grid stay with it.
    if (watched == DBGrid1 && !e->text().isEmpty() && e->text().at(0).isPrint()) {
        Edit1->setFocus();
        return true;
    }
    return FixedDialog::eventFilter(watched, event);
}

// Returns nothing when the dialog was cancelled, or when tbFuncs is closed or empty after it.
// Otherwise both fields come from the row the search left current, in whatever order it left the
// table.
std::optional<PickedEmployee> pickEmployee(db::TDDados& dm, QWidget* parent) {
    TfmListaUser search(dm, parent);
    search.setWindowTitle(QStringLiteral("Colaboradores"));
    if (search.exec() != QDialog::Accepted || !dm.tbFuncs->isActive() || dm.tbFuncs->isEmpty())
        return std::nullopt;
    return PickedEmployee{dm.tbFuncs->fieldByName(QStringLiteral("matricula")).asString(),
                          dm.tbFuncs->fieldByName(QStringLiteral("nome")).asString()};
}

} // namespace keldo::registry

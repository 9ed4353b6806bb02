/*
 * Builds the Tavrun test dialog and wires it to a TavrunTerminal, which holds the behaviour. The
 * terminal gets hooks that pump the event loop, show errors through Prompter and call refresh.
 * refresh copies the terminal's status line, record line and log into the two labels and the memo.
 * Each of the six buttons calls one terminal operation. The radio group passes the chosen port
 * number to the terminal and then toggles the port.
 */
#include "TfmTavfix.h"

#include "ui/prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace keldo::devices {

namespace {
// Buttons made here are not auto-default, so pressing Enter in the dialog does not press whichever
// button has focus.
QPushButton* button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

TfmTavfix::TfmTavfix(QWidget* parent)
    : FixedDialog(parent),
      terminal_(tavrun::TavrunTerminal::Hooks{
          [] { QCoreApplication::processEvents(); },
          {},
          [this](const QString& text) { ui::Prompter::current().error(this, text); },
          [this] { refresh(); }}) {
    setObjectName(QStringLiteral("TfmTavfix"));
    setWindowTitle(QStringLiteral("Tavrun"));

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbRegistro = new QLabel(this);
    lbRegistro->setObjectName(QStringLiteral("lbRegistro"));
    QFont bold = lbRegistro->font();
    bold.setBold(true);
    lbRegistro->setFont(bold);
    // The record line is set apart in bold blue.
    lbRegistro->setStyleSheet(QStringLiteral("color: blue"));

    auto* btStatus = button(this, "Status", "btStatus");
    auto* btAcerta = button(this, "Acerta Data/Hora", "btAcerta");
    auto* btBip1 = button(this, "1 bip", "btBip1");
    auto* btBip2 = button(this, "2 bip", "btBip2");
    auto* btRele = button(this, "Aciona rele1", "btRele");
    auto* btLeData = button(this, "Lê data/hora", "btLeData");
    // Each click maps to one terminal call; beep takes the number of beeps, 1 or 2.
    connect(btStatus, &QPushButton::clicked, this, [this] { terminal_.statusPoll(); });
    connect(btAcerta, &QPushButton::clicked, this, [this] { terminal_.setClock(); });
    connect(btBip1, &QPushButton::clicked, this, [this] { terminal_.beep(1); });
    connect(btBip2, &QPushButton::clicked, this, [this] { terminal_.beep(2); });
    connect(btRele, &QPushButton::clicked, this, [this] { terminal_.relay(); });
    connect(btLeData, &QPushButton::clicked, this, [this] { terminal_.readClock(); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(160);

    auto* gbPorta = new QGroupBox(QStringLiteral("Porta serial"), this);
    gbPorta->setObjectName(QStringLiteral("gbPorta"));
    auto* rbCom1 = new QRadioButton(QStringLiteral("Com 1"), gbPorta);
    rbCom1->setObjectName(QStringLiteral("rbCom1"));
    // Checking rbCom1 here emits no idClicked, so the terminal hears of a port only when the user
    // first clicks one.
    rbCom1->setChecked(true);
    auto* rbCom2 = new QRadioButton(QStringLiteral("Com 2"), gbPorta);
    rbCom2->setObjectName(QStringLiteral("rbCom2"));
    RadioGroup1 = new QButtonGroup(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // The button ids are the port numbers handed to portClicked: Com 1 is 1 and Com 2 is 2.
    RadioGroup1->addButton(rbCom1, 1);
    RadioGroup1->addButton(rbCom2, 2);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, &TfmTavfix::portClicked);
    auto* portLayout = new QVBoxLayout(gbPorta);
    portLayout->addWidget(rbCom1);
    portLayout->addWidget(rbCom2);

    auto* buttons = new QGridLayout;
    buttons->addWidget(btStatus, 0, 0);
    buttons->addWidget(btAcerta, 0, 1);
    buttons->addWidget(btBip1, 1, 0);
    buttons->addWidget(btBip2, 1, 1);
    buttons->addWidget(btRele, 2, 0);
    buttons->addWidget(btLeData, 2, 1);

    auto* row = new QHBoxLayout;
    row->addLayout(buttons);
    row->addWidget(gbPorta);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStatus);
    layout->addWidget(lbRegistro);
    layout->addLayout(row);
    layout->addWidget(Memo1);
    finishLayout(ui::Placement::ScreenCentre, 420);
}

TfmTavfix::~TfmTavfix() = default;

void TfmTavfix::portClicked(int number) {
    // On every click of either button the number is stored first, then togglePort runs.
    terminal_.setPortNumber(number);
    terminal_.togglePort();
}

void TfmTavfix::refresh() {
    lbStatus->setText(terminal_.statusLine());
    lbRegistro->setText(terminal_.recordLine());
    // The log lines are joined with newlines. The memo is replaced only when its text differs, so
    // a refresh that leaves the log unchanged does not reset the view's cursor and scroll
    // position.
    const QString text = terminal_.log().join(QLatin1Char('\n'));
    if (Memo1->toPlainText() != text)
        Memo1->setPlainText(text);
}

} // namespace keldo::devices

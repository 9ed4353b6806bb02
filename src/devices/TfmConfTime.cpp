/*
 * Builds the clock key dialog and sends every button click and each real-time timer tick through
 * run(). run() calls a ClockKeyPanel operation, shows a ConversionError as an error prompt, then
 * repaints the status, date and time labels and the status bar from the panel's view(). The panel
 * holds the state; the dialog reads its two masked fields only when a button passes their text on.
 * The constructor fills those fields from `now`, lets the panel open, and paints its first view
 * before the window is laid out. The timer ticks only while "Modo real-time" is checked.
 */
#include "TfmConfTime.h"

#include "collector_config.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace keldo::devices {

namespace {

// Maps a panel colour to a style sheet colour name; Default gives an empty string, which paint()
// reads as no colour.
QString colourName(ClockKeyPanel::Colour c) {
    switch (c) {
    case ClockKeyPanel::Colour::Red:
        return QStringLiteral("red");
    case ClockKeyPanel::Colour::Blue:
        return QStringLiteral("blue");
    case ClockKeyPanel::Colour::Navy:
        return QStringLiteral("navy");
    case ClockKeyPanel::Colour::Default:
        break;
    }
    return {};
}

// Sets the text and replaces the whole style sheet on each call, so a colour from an earlier view
// never lingers; e.g. Red with bold gives "color: red; font-weight: bold".
void paint(QLabel* label, const QString& text, ClockKeyPanel::Colour colour, bool bold) {
    label->setText(text);
    QString style =
        colourName(colour).isEmpty() ? QString() : QStringLiteral("color: ") + colourName(colour);
    if (bold)
        style += QStringLiteral("; font-weight: bold");
    label->setStyleSheet(style);
}

QPushButton* button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default a focused button does not take Enter, so Enter reaches only the
    // dialog's default button, "Retornar".
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// `key` and `secrets` go straight to the panel; the dialog itself keeps neither.
TfmConfTime::TfmConfTime(ClockKeyService& key, ClockKeySecrets secrets, QWidget* parent,
                         QDateTime now)
    : FixedDialog(parent), panel_(key, secrets) {
    setObjectName(QStringLiteral("TfmConfTime"));
    setWindowTitle(QStringLiteral("Time Hasp"));
    setToolTip(QStringLiteral("Esta opção requer equipamento. Para informações entre em contato "
                              "com a Corvaldi: ") +
               QString::fromLatin1(kMakerWebAddress));

    lbSituacao = label(this, "lbSituacao");
    auto* btVerifica = button(this, "&Verificar Conexão", "btVerifica");
    auto* gbData = new QGroupBox(QStringLiteral("Data"), this);
    lbData = label(gbData, "lbData");
    (new QVBoxLayout(gbData))->addWidget(lbData);
    auto* gbHora = new QGroupBox(QStringLiteral("Hora"), this);
    lbHora = label(gbHora, "lbHora");
    (new QVBoxLayout(gbHora))->addWidget(lbHora);

    auto* btAtuData = button(this, "Atualizar &Data", "btAtuData");
    edData = new ui::MaskEdit(QStringLiteral("!99/99/0000;1;_"), this);
    edData->setObjectName(QStringLiteral("edData"));
    edData->setToolTip(QStringLiteral("Digite a data e clique no botão ATUALIZA DATA para "
                                      "atualizar a data do Relógio de Tempo Real"));
    auto* btAtuHora = button(this, "Atualizar &Hora", "btAtuHora");
    edHora = new ui::MaskEdit(QStringLiteral("!90:00:00;1;_"), this);
    edHora->setObjectName(QStringLiteral("edHora"));
    edHora->setToolTip(QStringLiteral("Digite a hora e clique no botão ATUALIZA HORA para "
                                      "atualizar a hora do Relógio de Tempo Real"));
    cbRealTime = new QCheckBox(QStringLiteral("&Modo real-time"), this);
    cbRealTime->setObjectName(QStringLiteral("cbRealTime"));
    auto* btRetornar = button(this, "&Retornar", "btRetornar");
    // Enter anywhere in the dialog closes it through accept(), since the other buttons are not
    // auto-default.
    btRetornar->setDefault(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Situação:"), this), 0, 0);
    grid->addWidget(lbSituacao, 0, 1);
    grid->addWidget(btVerifica, 0, 2);
    grid->addWidget(gbData, 1, 0, 1, 2);
    grid->addWidget(gbHora, 1, 2);
    grid->addWidget(btAtuData, 2, 0);
    grid->addWidget(edData, 2, 1);
    grid->addWidget(btAtuHora, 3, 0);
    grid->addWidget(edHora, 3, 1);
    grid->addWidget(cbRealTime, 4, 0, 1, 2);
    grid->addWidget(btRetornar, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(StatusBar1);

    // The interval is set here, but the timer starts only when the check box is ticked.
    Timer1.setInterval(kRealTimeIntervalMs);
    // Each tick goes through run() like a click, so a conversion error during real-time mode shows
    // a prompt and the labels are repainted after every tick.
    connect(&Timer1, &QTimer::timeout, this, [this] { run([this] { panel_.realTimeTick(); }); });
    // Unticking stops the timer at once; ticking starts a fresh interval, so the first tick comes
    // one full interval later.
    connect(cbRealTime, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer1.start();
        else
            Timer1.stop();
    });
    connect(btVerifica, &QPushButton::clicked, this,
            [this] { run([this] { panel_.verifyConnection(); }); });
    // The masked field's text, mask characters included, is passed as typed; checking it is left
    // to the panel.
    connect(btAtuData, &QPushButton::clicked, this,
            [this] { run([this] { panel_.setDate(edData->text()); }); });
    connect(btAtuHora, &QPushButton::clicked, this,
            [this] { run([this] { panel_.setTime(edHora->text()); }); });
    connect(btRetornar, &QPushButton::clicked, this, &QDialog::accept);

    // A default-constructed QDateTime is invalid, so callers who pass nothing get the PC's clock,
    // while tests can pass a fixed time.
    if (!now.isValid())
        now = QDateTime::currentDateTime();
    edHora->setText(now.toString(QStringLiteral("HH:mm:ss")));
    edData->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    // Runs after the fields are filled and before the layout is finished, so the first view is
    // painted, and any conversion error prompted, while the dialog is being built.
    run([this] { panel_.openDialog(); });
    finishLayout(ui::Placement::ScreenCentre, 360);
}

TfmConfTime::~TfmConfTime() {
    // Stops ticks before the members are destroyed, so no timeout reaches panel_ while the dialog
    // is being torn down.
    Timer1.stop();
}

// Only ConversionError is caught; any other exception leaves without refresh() and propagates to
// the caller or the Qt event loop.
template <typename F> void TfmConfTime::run(F&& operation) {
    try {
        operation();
    } catch (const ConversionError& e) {
        ui::Prompter::current().error(this, QString::fromUtf8(e.what()));
    }
    // Runs after a caught error as well, so the labels show whatever state the panel reached
    // before it failed.
    refresh();
}

void TfmConfTime::refresh() {
    // Taken by reference and read at once; the four widgets are painted from one view, so they
    // always agree.
    const ClockKeyPanel::View& v = panel_.view();
    paint(lbSituacao, v.status, v.statusColour, false);
    // Date and time share one colour and are always bold; the status label is never bold.
    paint(lbData, v.date, v.dateTimeColour, true);
    paint(lbHora, v.time, v.dateTimeColour, true);
    StatusBar1->showMessage(v.statusBar);
}

} // namespace keldo::devices

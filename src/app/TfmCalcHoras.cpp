/*
 * Builds a fixed-size hour calculator dialog and keeps its labels in step with an HourTape. Key
 * presses in the hour field go first to eventFilter, which sends Enter or "+" to enter(false) and
 * "-" to enter(true). enter parses the text with parseHours, updates tape_, appends a signed line
 * to the tape list and calls showTotal to refresh both totals. Esc empties the tape from any
 * widget. The two conversion fields are independent of the tape and recompute their labels on
 * every text change.
 */
#include "TfmCalcHoras.h"

#include "ui/prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace keldo::app {
namespace {

// Formats with the user's locale and two decimals, so 8.5 becomes "8.50 h" or "8,50 h" depending
// on that locale's decimal separator.
QString decimalText(double hours) {
    return QLocale().toString(hours, 'f', 2) + QStringLiteral(" h");
}

} // namespace

TfmCalcHoras::TfmCalcHoras(QWidget* parent) : FixedDialog(parent) {
    setObjectName(QStringLiteral("fmCalcHoras"));
    setWindowTitle(QStringLiteral("Calculadora de horas"));

    edHora = new QLineEdit(this);
    edHora->setObjectName(QStringLiteral("edHora"));
    edHora->setPlaceholderText(QStringLiteral("HH:MM"));
    edHora->setToolTip(QStringLiteral("Enter ou + soma, - subtrai, Esc limpa a fita"));
    // The filter lets the dialog see Enter, "+", "-" and Esc before the line edit handles them.
    edHora->installEventFilter(this);
    lbFita = new QListWidget(this);
    lbFita->setObjectName(QStringLiteral("lbFita"));
    // Without focus the list never takes the keyboard away from the hour field.
    lbFita->setFocusPolicy(Qt::NoFocus);
    lbFita->setFont(QFont(QStringLiteral("monospace")));
    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbDecimal = new QLabel(this);
    lbDecimal->setObjectName(QStringLiteral("lbDecimal"));
    QFont big = lbTotal->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lbTotal->setFont(big);

    auto* tapeBox = new QGroupBox(QStringLiteral("Fita"), this);
    auto* tapeLayout = new QVBoxLayout(tapeBox);
    auto* typed = new QFormLayout;
    typed->addRow(QStringLiteral("&Hora:"), edHora);
    tapeLayout->addLayout(typed);
    tapeLayout->addWidget(lbFita);
    auto* totals = new QFormLayout;
    totals->addRow(QStringLiteral("Total:"), lbTotal);
    totals->addRow(QStringLiteral("Em horas decimais:"), lbDecimal);
    tapeLayout->addLayout(totals);

    edMinutos = new QLineEdit(this);
    edMinutos->setObjectName(QStringLiteral("edMinutos"));
    lbMinutosDecimal = new QLabel(this);
    lbMinutosDecimal->setObjectName(QStringLiteral("lbMinutosDecimal"));
    edDecimal = new QLineEdit(this);
    edDecimal->setObjectName(QStringLiteral("edDecimal"));
    lbDecimalMinutos = new QLabel(this);
    lbDecimalMinutos->setObjectName(QStringLiteral("lbDecimalMinutos"));
    auto* convBox = new QGroupBox(QStringLiteral("Conversão"), this);
    auto* conv = new QFormLayout(convBox);
    auto* minutesRow = new QHBoxLayout;
    minutesRow->addWidget(edMinutos);
    minutesRow->addWidget(lbMinutosDecimal, 1);
    auto* minutesLabel = new QLabel(QStringLiteral("&Minutos:"), this);
    minutesLabel->setBuddy(edMinutos);
    conv->addRow(minutesLabel, minutesRow);
    auto* decimalRow = new QHBoxLayout;
    decimalRow->addWidget(edDecimal);
    decimalRow->addWidget(lbDecimalMinutos, 1);
    auto* decimalLabel = new QLabel(QStringLiteral("Horas &decimais:"), this);
    decimalLabel->setBuddy(edDecimal);
    conv->addRow(decimalLabel, decimalRow);
    connect(edMinutos, &QLineEdit::textChanged, this, &TfmCalcHoras::convertMinutes);
    connect(edDecimal, &QLineEdit::textChanged, this, &TfmCalcHoras::convertDecimal);

    auto* close = ui::button(this, "btFechar", QStringLiteral("&Fechar"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* all = new QVBoxLayout(this);
    all->addWidget(tapeBox);
    all->addWidget(convBox);
    all->addLayout(buttons);
    // Fills the total labels from the still-empty tape before the first entry.
    showTotal();
    finishLayout(ui::Placement::ScreenCentre, 340, 440);
    edHora->setFocus();
}

bool TfmCalcHoras::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key, so "+" and "-" used as operators never end up as text in
    // the field.
    if (watched == edHora && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Plus:
            enter(false);
            return true;
        // Breaking out lets the minus be typed, so "-01:15" can be entered and then added with
        // Enter.
        case Qt::Key_Minus:
            // On an empty field the minus starts a negative time.
            if (edHora->text().trimmed().isEmpty())
                break;
            enter(true);
            return true;
        case Qt::Key_Escape:
            clearTape();
            return true;
        default:
            break;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

void TfmCalcHoras::keyPressEvent(QKeyEvent* event) {
    // Esc clears instead of closing, wherever the focus is.
    if (event->key() == Qt::Key_Escape) {
        clearTape();
        return;
    }
    FixedDialog::keyPressEvent(event);
}

// An empty field returns false with no message. An unparsable one shows an error and selects the
// text so the next keystrokes replace it. The field is cleared only after a successful entry.
bool TfmCalcHoras::enter(bool subtract) {
    const QString text = edHora->text();
    if (text.trimmed().isEmpty())
        return false;
    const std::optional<int> minutes = parseHours(text);
    if (!minutes) {
        ui::Prompter::current().error(
            this, QStringLiteral("\"%1\" não é uma hora válida. Digite HH:MM, por exemplo "
                                 "08:30 ou -01:15.")
                      .arg(text.trimmed()));
        edHora->selectAll();
        return false;
    }
    if (subtract)
        tape_.subtract(*minutes);
    else
        tape_.add(*minutes);
    // The sign comes first and the time is right-justified to 9 characters so that, in the
    // monospace font, the entries line up in a column.
    lbFita->addItem(
        QStringLiteral("%1 %2").arg(subtract ? QStringLiteral("-") : QStringLiteral("+"),
                                    formatHours(*minutes).rightJustified(9)));
    lbFita->scrollToBottom();
    edHora->clear();
    showTotal();
    return true;
}

void TfmCalcHoras::clearTape() {
    tape_.clear();
    lbFita->clear();
    edHora->clear();
    showTotal();
    edHora->setFocus();
}

void TfmCalcHoras::showTotal() {
    lbTotal->setText(formatHours(tape_.total()));
    lbDecimal->setText(decimalText(decimalHours(tape_.total())));
}

// toInt fails on empty text and on anything but a whole number. Empty text blanks the result
// label; any other failure shows a hint asking for whole minutes.
void TfmCalcHoras::convertMinutes() {
    bool ok = false;
    const int minutes = edMinutos->text().trimmed().toInt(&ok);
    lbMinutosDecimal->setText(
        ok ? QStringLiteral("= %1 (%2)")
                 .arg(decimalText(decimalHours(minutes)), formatHours(minutes))
        : edMinutos->text().trimmed().isEmpty() ? QString()
                                                : QStringLiteral("minutos inteiros"));
}

void TfmCalcHoras::convertDecimal() {
    QString t = edDecimal->text().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double hours = t.toDouble(&ok);
    // Non-numbers, infinite or NaN values and anything beyond one million hours in either
    // direction show a hint instead of reaching minutesOfDecimal.
    if (!ok || !std::isfinite(hours) || std::abs(hours) > 1e6) {
        lbDecimalMinutos->setText(t.isEmpty() ? QString() : QStringLiteral("número de horas"));
        return;
    }
    const int minutes = minutesOfDecimal(hours);
    lbDecimalMinutos->setText(
        QStringLiteral("= %1 min (%2)").arg(minutes).arg(formatHours(minutes)));
}

} // namespace keldo::app

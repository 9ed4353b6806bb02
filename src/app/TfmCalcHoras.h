// The hour calculator window: a tape of times typed at the keyboard (Enter
// or "+" adds, "-" subtracts, Esc clears), its total in HH:MM and in decimal
// hours, and the conversion between minutes and decimal hours.
#pragma once

#include "hour_calculator.h"
#include "ui/window_kit.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace keldo::app {

class TfmCalcHoras : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmCalcHoras(QWidget* parent = nullptr);

    const HourTape& tape() const { return tape_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Puts the typed time on the tape; false (and a message) when it is no time.
    bool enter(bool subtract);
    void clearTape();
    void showTotal();
    void convertMinutes();
    void convertDecimal();

    HourTape tape_;
    QLineEdit* edHora;
    QListWidget* lbFita;
    QLabel* lbTotal;
    QLabel* lbDecimal;
    QLineEdit* edMinutos;
    QLabel* lbMinutosDecimal;
    QLineEdit* edDecimal;
    QLabel* lbDecimalMinutos;
};

} // namespace keldo::app

// "Time Hasp": the real-time clock key dialog. Binds its labels, fields,
// buttons and the real-time timer to the clock key panel (clock_key.h).
#pragma once

#include "clock_key.h"
#include "ui/window_kit.h"

#include <QTimer>

class QCheckBox;
class QLabel;
class QStatusBar;

namespace keldo::ui {
class MaskEdit;
}

namespace keldo::devices {

class TfmConfTime : public ui::FixedDialog {
    Q_OBJECT
public:
    // `now` fills the date and time fields (the PC's clock when invalid).
    TfmConfTime(ClockKeyService& key, ClockKeySecrets secrets, QWidget* parent = nullptr,
                QDateTime now = {});
    ~TfmConfTime() override;

    // The 3 s timer of "&Modo real-time", for tests that fire it by hand.
    QTimer& realTimeTimer() { return Timer1; }

private:
    void refresh();
    template <typename F> void run(F&& operation);

    ClockKeyPanel panel_;
    QTimer Timer1;
    QLabel* lbSituacao;
    QLabel* lbData;
    QLabel* lbHora;
    ui::MaskEdit* edData;
    ui::MaskEdit* edHora;
    QCheckBox* cbRealTime;
    QStatusBar* StatusBar1;
};

} // namespace keldo::devices

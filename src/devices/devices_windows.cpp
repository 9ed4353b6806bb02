#include "devices_windows.h"

#include "TfmConfTime.h"
#include "TfmConfig.h"
#include "TfmTavfix.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::devices {

void registerDevicesWindows() {
    // One line per window, named as in ui/window_names.h.
    ui::registerWindow(QString::fromLatin1(ui::kTfmConfig),
                       [](QWidget* parent, db::TDDados& dm) { TfmConfig(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmTavfix),
                       [](QWidget* parent, db::TDDados&) { TfmTavfix(parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmConfTime), [](QWidget* parent, db::TDDados&) {
        const auto key = makeClockKeyService();
        TfmConfTime(*key, readClockKeySecrets(), parent).exec();
    });
}

} // namespace keldo::devices

#include "devices_windows.h"

#include "TfmConfTime.h"
#include "TfmConfig.h"
#include "TfmDigital.h"
#include "TfmTavfix.h"
#include "enroll_dialog.h"
#include "fingerprint_host.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::devices {

void registerDevicesWindows() {
    // One line per window, named as in ui/window_names.h.
    ui::registerWindow(QString::fromLatin1(ui::kTfmConfig),
                       [](QWidget* parent, db::TDDados& dm) { TfmConfig(dm, parent).exec(); });
    // Never shown: the employee window's "&Coletar Digital" enrolls through it.
    ui::registerWindow(QString::fromLatin1(ui::kTfmDigital), &enrollCurrentEmployee);
    // The SDK shows its own enrollment dialog unless told to run headless.
    const bool headless = qEnvironmentVariableIntValue("DACTYRA_HEADLESS") != 0;
    setUpFingerprintSdk(!headless);
    if (!headless)
        sdk::setEnrollPresenter(std::make_shared<sdk::DialogEnrollPresenter>());
    ui::registerWindow(QString::fromLatin1(ui::kTfmTavfix),
                       [](QWidget* parent, db::TDDados&) { TfmTavfix(parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmConfTime), [](QWidget* parent, db::TDDados&) {
        const auto key = makeClockKeyService();
        TfmConfTime(*key, readClockKeySecrets(), parent).exec();
    });
}

} // namespace keldo::devices

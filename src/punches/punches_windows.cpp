/*
 * Registers the punch-record maintenance windows with the window registry; each opener builds its
 * dialog over the shared data module and runs it modally.
 */
#include "punches_windows.h"

#include "TfmExclui.h"
#include "TfmManipula.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::punches {

void registerPunchesWindows() {
    ui::registerWindow(QString::fromLatin1(ui::kTfmManipula),
                       [](QWidget* parent, db::TDDados& dm) { TfmManipula(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmExclui),
                       [](QWidget* parent, db::TDDados& dm) { TfmExclui(dm, parent).exec(); });
}

} // namespace keldo::punches

/*
 * Registers the justifications window under its name; each call builds a TfmJustificativas on the
 * given parent and calls exec.
 */
#include "justification_windows.h"

#include "TfmJustificativas.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::worktime {

void registerJustificationWindows() {
    ui::registerWindow(
        QString::fromLatin1(ui::kTfmJustificativas),
        [](QWidget* parent, db::TDDados& dm) { TfmJustificativas(dm, parent).exec(); });
}

} // namespace keldo::worktime

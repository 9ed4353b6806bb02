#include "backup/backup_windows.h"

#include "backup/TfmAcionaSuporte.h"
#include "backup/TfmBackRest.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::backup {

// Registers both backup windows under their names from ui/window_names.h. Each opener builds its
// dialog on the stack and runs it modally, so the call returns only once the window is closed. The
// support window ignores the database module.
void registerBackupWindows() {
    // One line per window, named as in ui/window_names.h.
    ui::registerWindow(QString::fromLatin1(ui::kTfmBackRest),
                       [](QWidget* parent, db::TDDados& dm) { TfmBackRest(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmAcionaSuporte),
                       [](QWidget* parent, db::TDDados&) { TfmAcionaSuporte(parent).exec(); });
}

} // namespace keldo::backup

// The backup and support call windows, as the main menu opens them.
#pragma once

namespace keldo::backup {

// Registers the opener of every window of this folder with the window
// registry; the program calls it once at start.
void registerBackupWindows();

} // namespace keldo::backup

// The windows of the punch records, as the main menu opens them.
#pragma once

namespace keldo::punches {

// Registers the opener of every window of this folder with the window
// registry; the program calls it once at start.
void registerPunchesWindows();

} // namespace keldo::punches

// The windows of the collector configuration and the devices, as the main
// menu opens them.
#pragma once

namespace keldo::devices {

// Registers the opener of every window of this folder with the window
// registry; the program calls it once at start.
void registerDevicesWindows();

} // namespace keldo::devices

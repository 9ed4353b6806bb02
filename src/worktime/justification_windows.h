// Registers the windows of justifications for the main menu.
#pragma once

namespace keldo::worktime {

void registerJustificationWindows();

} // namespace keldo::worktime

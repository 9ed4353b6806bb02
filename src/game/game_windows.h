// The window of the maze game, as the About window opens it.
#pragma once

namespace keldo::game {

// Registers the game window (ui::kTfmFolks) with the window registry; the
// program calls it once at start.
void registerGameWindows();

} // namespace keldo::game

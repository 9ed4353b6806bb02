/*
 * Registers the maze game window under its name; opening it runs a modal TfmFolks on the given
 * parent.
 */
#include "game_windows.h"

#include "TfmFolks.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::game {

void registerGameWindows() {
    ui::registerWindow(QString::fromLatin1(ui::kTfmFolks),
                       [](QWidget* parent, db::TDDados&) { TfmFolks(parent).exec(); });
}

} // namespace keldo::game

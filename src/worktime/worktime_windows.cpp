/*
 * Ties three window names from the registry to factories that build the named dialog on the
 * caller's data module and run it modally. The dialog opens only when the registry later calls a
 * factory by its name.
 */
#include "worktime_windows.h"

#include "TfmApuracao.h"
#include "TfmEspelho.h"
#include "TfmHorarios.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::worktime {

void registerWorktimeWindows() {
    ui::registerWindow(QString::fromLatin1(ui::kTfmHorarios),
                       [](QWidget* parent, db::TDDados& dm) { TfmHorarios(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmApuracao),
                       [](QWidget* parent, db::TDDados& dm) { TfmApuracao(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmEspelho),
                       [](QWidget* parent, db::TDDados& dm) { TfmEspelho(dm, parent).exec(); });
}

} // namespace keldo::worktime

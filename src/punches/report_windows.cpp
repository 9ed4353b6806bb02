#include "report_windows.h"

#include "TfmPontos.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::punches {

void registerReportWindows() {
    ui::registerWindow(QString::fromLatin1(ui::kTfmPontos),
                       [](QWidget* parent, db::TDDados& dm) { TfmPontos(dm, parent).exec(); });
}

} // namespace keldo::punches

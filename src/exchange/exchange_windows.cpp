/*
 * Registers each exchange dialog with the window registry under its name constant from
 * ui/window_names.h. Every factory builds its dialog on the data module and parent passed in when
 * the window is opened, then runs it modally with exec(). The dialog lives on the stack, so it is
 * destroyed as soon as the operator closes it.
 */
#include "exchange_windows.h"

#include "TfmEventosFolha.h"
#include "TfmExpFun.h"
#include "TfmExporta.h"
#include "TfmImportaAFD.h"
#include "TfmExportaAEJ.h"
#include "TfmExportaFolha.h"
#include "TfmImportaf.h"
#include "TfmLayOutAr.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::exchange {

// A name can only be opened through ui::registerWindow's registry after this has run. The registry
// is keyed by QString, so each char-based constant is converted with fromLatin1.
void registerExchangeWindows() {
    // One line per window, named as in ui/window_names.h.
    ui::registerWindow(QString::fromLatin1(ui::kTfmExporta),
                       [](QWidget* parent, db::TDDados& dm) { TfmExporta(dm, parent).exec(); });
    ui::registerWindow(
        QString::fromLatin1(ui::kTfmExportaFolha),
        [](QWidget* parent, db::TDDados& dm) { TfmExportaFolha(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmExportaAEJ), [](QWidget* parent,
                                                                    db::TDDados& dm) {
        TfmExportaAEJ(dm, parent).exec();
    });
    ui::registerWindow(
        QString::fromLatin1(ui::kTfmEventosFolha),
        [](QWidget* parent, db::TDDados& dm) { TfmEventosFolha(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmLayOutAr),
                       [](QWidget* parent, db::TDDados& dm) { TfmLayOutAr(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmExpFun),
                       [](QWidget* parent, db::TDDados& dm) { TfmExpFun(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmImportaf),
                       [](QWidget* parent, db::TDDados& dm) { TfmImportaf(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmImportaAFD),
                       [](QWidget* parent, db::TDDados& dm) { TfmImportaAFD(dm, parent).exec(); });
}

} // namespace keldo::exchange

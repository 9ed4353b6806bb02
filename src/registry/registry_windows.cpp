/*
 * Registers the opener of each registry window with the window registry under its name, and holds
 * the save-or-drop step the windows run when leaving a table. Each opener builds a new window on
 * the given data module and parent and runs it with exec. The registering call therefore returns
 * only when the window closes, and the window is destroyed with the lambda's temporary.
 */
#include "registry_windows.h"

#include "TfmEmpresa.h"
#include "TfmFaixaH.h"
#include "TfmFeriados.h"
#include "TfmFuncs.h"
#include "TfmGrupof.h"
#include "TfmListaUser.h"
#include "TfmMens.h"
#include "TfmSirene.h"
#include "db/dataset.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::registry {

void registerRegistryWindows() {
    // One line per window, named as in ui/window_names.h.
    ui::registerWindow(QString::fromLatin1(ui::kTfmEmpresa),
                       [](QWidget* parent, db::TDDados& dm) { TfmEmpresa(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmFuncs),
                       [](QWidget* parent, db::TDDados& dm) { TfmFuncs(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmFeriados),
                       [](QWidget* parent, db::TDDados& dm) { TfmFeriados(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmFaixaH),
                       [](QWidget* parent, db::TDDados& dm) { TfmFaixaH(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmGrupof),
                       [](QWidget* parent, db::TDDados& dm) { TfmGrupof(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmMens),
                       [](QWidget* parent, db::TDDados& dm) { TfmMens(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmSirene),
                       [](QWidget* parent, db::TDDados& dm) { TfmSirene(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmListaUser),
                       [](QWidget* parent, db::TDDados& dm) { TfmListaUser(dm, parent).exec(); });
}

bool saveOrDropPending(QWidget* parent, db::DataSet& ds) {
    // Nothing pending means nothing to ask, so the window may close at once.
    if (!ds.isEditing())
        return true;
    // Any answer but Yes cancels the edit and lets the window close.
    if (ui::Prompter::current().confirm(parent, QString::fromUtf8(kNotSavedQuestion),
                                        ui::Buttons::YesNo) != ui::Answer::Yes) {
        ds.cancel();
        return true;
    }
    try {
        ds.post();
    } catch (const db::Abort&) {
        return false; // the rule that refused it told the operator
    } catch (const db::DbError& e) {
        // Any other engine error is shown here; the row stays in edit so the operator can correct
        // it.
        ui::Prompter::current().error(parent, e.text());
        return false;
    }
    return true;
}

} // namespace keldo::registry

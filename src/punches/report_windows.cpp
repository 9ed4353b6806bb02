/*
 * Registers the openers of the "&Relatórios" entries under their window names. Three of them build
 * a dialog over the data module and run it modally. The employee list has no dialog and goes
 * straight to a preview through previewEmployeeList.
 */
#include "report_windows.h"

#include "TfmPontos.h"
#include "TfmRelAnor.h"
#include "TfmRelBatid.h"
#include "db/data_module.h"
#include "registry/employee_list.h"
#include "reports.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

namespace keldo::punches {

void previewEmployeeList(QWidget* parent, db::TDDados& dm) {
    try {
        // The preview runs inside the callback, over the table printEmployeeList hands it. A
        // DbError raised while filling or previewing is shown as an error message rather than
        // leaving this function.
        registry::printEmployeeList(
            dm, [&](db::Table& tmp) { ui::previewReport(parent, EmployeeListReport(tmp)); });
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(parent, e.text());
    }
}

void registerReportWindows() {
    ui::registerWindow(QString::fromLatin1(ui::kRelFuncionarios), previewEmployeeList);
    ui::registerWindow(QString::fromLatin1(ui::kTfmRelBatid),
                       [](QWidget* parent, db::TDDados& dm) { TfmRelBatid(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmRelAnor),
                       [](QWidget* parent, db::TDDados& dm) { TfmRelAnor(dm, parent).exec(); });
    ui::registerWindow(QString::fromLatin1(ui::kTfmPontos),
                       [](QWidget* parent, db::TDDados& dm) { TfmPontos(dm, parent).exec(); });
}

} // namespace keldo::punches

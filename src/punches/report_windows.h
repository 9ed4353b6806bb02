// The openers of the "&Relatórios" entries, registered once at start.
#pragma once

class QWidget;

namespace keldo::db {
class TDDados;
}

namespace keldo::punches {

void registerReportWindows();

// "Colaboradores": fills `tmp` (registry/employee_list.h) and previews the
// employee list over it; a database error is told through the Prompter.
void previewEmployeeList(QWidget* parent, db::TDDados& dm);

} // namespace keldo::punches

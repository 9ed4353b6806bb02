// The external programs of the "Utilitários" menu, started by their Windows
// names ("CALC", "HORIX", "notepad").
//
// A name is looked up in [programs] of $KELDO_ROOT/platform.cfg first
// ("CALC=gnome-calculator", a command line with arguments allowed), then on
// the program search path as written and in lower case, then among the usual
// desktop programs for that name; for "notepad", at last the desktop's
// default editor through xdg-open of a new empty text file.
#pragma once

#include <QString>
#include <QStringList>

namespace keldo::app {

// The hour calculator's program, replaced by the window TfmCalcHoras when
// platform.cfg names none and none is installed.
inline constexpr const char* kHourCalculatorProgram = "HORIX";

struct ProgramCommand {
    QString program; // absolute path; empty when nothing was found
    QStringList arguments;
    // xdg-open: a new text file in the temporary folder is made and opened.
    bool opensNewTextFile = false;
};

ProgramCommand findExternalProgram(const QString& name);
// Whether [programs] of platform.cfg names a program for `name`.
bool isProgramConfigured(const QString& name);

// Starts the program detached from this one. On failure returns false and
// sets `error` to a Portuguese sentence naming the program.
bool startExternalProgram(const QString& name, QString* error);

} // namespace keldo::app

// The switches that `keldo` answers on the terminal, without a display and
// without touching the database.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace keldo::app {

// For "--help"/"-h" and "--version" as the first argument (after the program
// name), prints the answer to `out` and gives the exit status; for an
// unknown switch, says so on `err` with the help and gives 2. Anything else
// (no argument, "suporte" in any case) is for the program: nullopt.
std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out,
                                     QTextStream& err);

} // namespace keldo::app

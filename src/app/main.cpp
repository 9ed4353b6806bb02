/*
 * Starts keldo. Terminal switches are answered before QApplication exists, and otherwise the
 * Portuguese Qt texts are installed and the program runs.
 */
#include "app/command_line.h"
#include "app/program.h"
#include "ui/portuguese_qt.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Answered before QApplication, which would need a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout), err(stderr);
    if (const std::optional<int> status = keldo::app::answerCommandLine(arguments, out, err))
        return *status;
    QApplication app(argc, argv);
    keldo::ui::installPortugueseQt(app);
    return keldo::app::runProgram(app);
}

// regsvr32: registers an automation server library in the class registry
// (C:\WINDOWS\KELDOCOM.INI) and shows its result box, as Windows' tool does.
//
//   regsvr32 [/s] [/u] <path of the server library>
//
// /s: no box (the result is the exit status); /u: unregister.
#include "dactyra.h"
#include "platform/automation.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool silent = false, unregister = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "/s") || !std::strcmp(argv[i], "-s"))
            silent = true;
        else if (!std::strcmp(argv[i], "/u") || !std::strcmp(argv[i], "-u"))
            unregister = true;
        else
            path = argv[i];
    }
    // The servers this tool knows how to load (the stand-in has only one).
    keldo::sdk::registerDactyraServer();
    std::string failure;
    if (path.empty())
        failure = "Usage: regsvr32 [/s] [/u] dllname";
    else
        failure = unregister ? keldo::platform::automation::unregisterServerLibrary(path)
                             : keldo::platform::automation::registerServerLibrary(path);
    const std::string text =
        failure.empty() ? (unregister ? "DllUnregisterServer in " : "DllRegisterServer in ") +
                              path + " succeeded."
                        : failure;
    if (silent) {
        if (!failure.empty())
            std::fprintf(stderr, "%s\n", failure.c_str());
    } else {
        QApplication app(argc, argv);
        if (failure.empty())
            QMessageBox::information(nullptr, QStringLiteral("RegSvr32"),
                                     QString::fromStdString(text));
        else
            QMessageBox::critical(nullptr, QStringLiteral("RegSvr32"),
                                  QString::fromStdString(text));
    }
    return failure.empty() ? 0 : 3;
}

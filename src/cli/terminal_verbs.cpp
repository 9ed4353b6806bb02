// Verbs of the Tavrun terminal and the clock key, worked as
// their windows work them.
#include "devices/clock_key.h"
#include "devices/tavrun_terminal.h"
#include "keldoctl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

namespace keldo::cli {

using devices::tavrun::TavrunTerminal;

// Runs one action (status, set-clock, beep1, beep2, relay or read) against the terminal and prints
// its status and record lines. It returns 2 on usage errors, 1 when the port did not open or the
// action failed, and 0 otherwise.
int tavrunVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    static const QStringList kActions{QStringLiteral("status"), QStringLiteral("set-clock"),
                                      QStringLiteral("beep1"),  QStringLiteral("beep2"),
                                      QStringLiteral("relay"),  QStringLiteral("read")};
    QString action;
    QString port = QStringLiteral("COM1");
    // Only the first known action word is kept; a second one, as in "status read", falls into the
    // unexpected-argument branch.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port")) {
            if (i + 1 >= args.size()) {
                err << "tavrun: falta o valor de --port\n";
                return 2;
            }
            // The pre-increment consumes the value, so a port name equal to an action word is
            // never taken as the action.
            port = args[++i];
        } else if (action.isEmpty() && kActions.contains(args[i])) {
            action = args[i];
        } else {
            err << "tavrun: argumento inesperado: " << args[i] << "\n";
            return 2;
        }
    }
    if (action.isEmpty()) {
        err << "tavrun: diga o que fazer: " << kActions.join(QLatin1Char('|')) << "\n";
        return 2;
    }

    TavrunTerminal::Hooks hooks;
    // Pumping Qt events lets the terminal's timers and replies run during its calls; its error
    // texts go straight to err.
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.error = [&err](const QString& text) { err << text << "\n"; };
    TavrunTerminal terminal(hooks);
    const QString upper = port.toUpper();
    // COM1 and COM2, in any letter case, become port number 1 or 2 from their last character; any
    // other text is handed over as a device name.
    if (upper == QLatin1String("COM1") || upper == QLatin1String("COM2"))
        terminal.setPortNumber(upper.right(1).toInt());
    else
        terminal.setDevice(port);

    bool ok = false;
    if (action == QLatin1String("status")) {
        ok = terminal.statusPoll();
    } else if (action == QLatin1String("set-clock")) {
        ok = terminal.setClock();
    } else if (action == QLatin1String("beep1") || action == QLatin1String("beep2")) {
        // The action's last character picks the beeper: "beep2" gives beep(2).
        ok = terminal.beep(action.right(1).toInt());
    } else if (action == QLatin1String("relay")) {
        ok = terminal.relay();
        // The relay opens when its timer fires: wait for it as the window would.
        QElapsedTimer waited;
        waited.start();
        // Waits at most twice kRelayPulseMs, pumping events every 5 ms; if the timer is still
        // pending after that, relayOff is called directly.
        while (terminal.relayTimer().isActive() &&
               waited.elapsed() < 2 * devices::tavrun::kRelayPulseMs) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (terminal.relayTimer().isActive())
            terminal.relayOff();
    } else {
        ok = terminal.readClock();
    }
    // When the port never opened, nothing is printed and 1 is returned whatever ok says.
    if (!terminal.isOpen())
        return 1;
    terminal.pollTimer().stop();
    if (!terminal.statusLine().isEmpty())
        out << terminal.statusLine() << "\n";
    if (!terminal.recordLine().isEmpty())
        out << terminal.recordLine() << "\n";
    // Success needs both the action's own result and kOk as the terminal's last result.
    return ok && terminal.lastResult() == devices::tavrun::kOk ? 0 : 1;
}

} // namespace keldo::cli

namespace keldo::cli {

int clockKeyVerbWith(devices::ClockKeyService& key, const QStringList& args, QTextStream& out,
                     QTextStream& err) {
    // Exactly one argument, --show or --set-now, is accepted; anything else returns 2.
    if (args.size() != 1 ||
        (args[0] != QLatin1String("--show") && args[0] != QLatin1String("--set-now"))) {
        err << "clock-key: use --show ou --set-now\n";
        return 2;
    }
    devices::ClockKeyPanel panel(key, devices::readClockKeySecrets());
    bool ok = false;
    if (args[0] == QLatin1String("--show")) {
        ok = panel.openDialog();
        out << "Situação: " << panel.view().status << "\n";
        if (!panel.view().date.isEmpty())
            out << "Data: " << panel.view().date << "\n";
        if (!panel.view().time.isEmpty())
            out << "Hora: " << panel.view().time << "\n";
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        // Date and time come from one snapshot of the clock, and the time is written only if the
        // date was set.
        ok = panel.setDate(now.toString(QStringLiteral("dd/MM/yyyy")));
        if (!panel.view().statusBar.isEmpty())
            out << panel.view().statusBar << "\n";
        if (ok) {
            ok = panel.setTime(now.toString(QStringLiteral("HH:mm:ss")));
            out << panel.view().statusBar << "\n";
        } else if (panel.view().status == QLatin1String("Não Conectado.")) {
            out << "Situação: " << panel.view().status << "\n";
        }
    }
    // For --show the status bar comes after the date and time; --set-now has already printed it
    // above.
    if (args[0] == QLatin1String("--show") && !panel.view().statusBar.isEmpty())
        out << panel.view().statusBar << "\n";
    return ok ? 0 : 1;
}

int clockKeyVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    // The service made here lives until the verb returns, and clockKeyVerbWith uses it only by
    // reference.
    const auto key = devices::makeClockKeyService();
    return clockKeyVerbWith(*key, args, out, err);
}

} // namespace keldo::cli

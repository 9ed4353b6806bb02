#pragma once

// The Tavrun terminal as its test window works it: the port chosen by number,
// the 500 ms status poll that fetches and logs each waiting punch, the clock
// setting, the beeps, the one-second relay pulse and the clock reading. The
// window `TfmTavfix` binds its controls to this class and `keldoctl tavrun`
// calls the same operations, so both behave alike.
//
// One exchange at a time: an operation (button or poll tick) asked for while
// another is waiting for its answer is skipped. Every button stops the poll
// for the length of its exchanges and restarts it afterwards while the port
// is open, so no tick lands in the middle of a button's exchange.
//
//   TavrunTerminal t(TavrunTerminal::Hooks{...});
//   t.setPortNumber(1);
//   if (t.statusPoll()) show(t.statusLine());

#include "tavrun_session.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace keldo::devices::tavrun {

inline constexpr int kPollIntervalMs = 500;
inline constexpr int kRelayPulseMs = 1000;
inline constexpr int kAfterCommandMs = 200; // after a beep or the clock command
inline constexpr int kMaxLogLines = 10;     // past this the log starts again empty

inline constexpr char kNotDetectedText[] = "Equipamento não detectado.";
inline constexpr char kClockSentText[] = "Data/hora enviada";
inline constexpr char kBeep1Text[] = "Bip 1 enviado";
inline constexpr char kBeep2Text[] = "Bip 2 enviado";

class TavrunTerminal {
public:
    struct Hooks {
        // Lets the window process its events while an exchange waits.
        std::function<void()> processEvents;
        // The PC's clock; tests give a fixed one.
        std::function<QDateTime()> now;
        // The port could not be opened: the message to show.
        std::function<void(const QString&)> error;
        // Anything shown changed: status line, record line or log.
        std::function<void()> changed;
    };

    explicit TavrunTerminal(Hooks hooks);
    ~TavrunTerminal();
    TavrunTerminal(const TavrunTerminal&) = delete;
    TavrunTerminal& operator=(const TavrunTerminal&) = delete;

    // COM1 or COM2; the next opening uses it.
    void setPortNumber(int number);
    int portNumber() const { return portNumber_; }
    // A device instead of COMn (keldoctl --port /dev/...); empty goes back to COMn.
    void setDevice(const QString& device);

    bool isOpen() const;
    // Opens the port if needed and starts the poll; false (after the error
    // hook) when it cannot be opened.
    bool openPort();
    // "Porta serial": closes an open port (the poll reopens the selected one
    // at its next tick), opens a closed one.
    void togglePort();

    // The operations; each opens the port first when needed. True when the
    // terminal answered every exchange it had to with result code 0.
    bool statusPoll();    // "Status" and the poll tick
    bool setClock();      // "Acerta Data/Hora"
    bool beep(int count); // "1 bip" / "2 bip"
    bool relay();         // "Aciona rele1": on now, off when the relay timer fires
    bool readClock();     // "Lê data/hora"
    // The relay timer's work: relay 1 off. Runs again shortly when it finds
    // another exchange in progress, so the relay is never left closed.
    void relayOff();

    QString statusLine() const { return statusLine_; }
    QString recordLine() const { return recordLine_; }
    const QStringList& log() const { return log_; }
    int lastResult() const;

    // The timers, for the window's tests to fire by hand.
    QTimer& pollTimer() { return poll_; }
    QTimer& relayTimer() { return relayTimer_; }

private:
    bool pollOnce();
    bool beepOnce(int count);
    void pause(int ms);
    void addLog(const QString& line);
    void notify();
    void restartPoll();
    // One button's exchange: none while another runs, the port opened first,
    // the poll stopped around `work` and restarted after it.
    template <class F> bool buttonExchange(F&& work);

    Hooks hooks_;
    int portNumber_ = 1;
    QString device_;
    std::unique_ptr<TavrunSession> session_;
    bool busy_ = false;
    QTimer poll_;
    QTimer relayTimer_;
    QString statusLine_;
    QString recordLine_;
    QStringList log_;
};

} // namespace keldo::devices::tavrun

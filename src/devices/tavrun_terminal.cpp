/*
 * Works a Tavrun terminal on top of a TavrunSession that it creates whenever the port needs
 * opening. The session runs the event loop while it waits, so a poll tick, a button or the
 * relay-off timer can arrive during another exchange. A busy flag, held by a scoped BusyMark,
 * makes such an arrival skip its work; relay-off retries instead. Buttons run through
 * buttonExchange, which opens the port, stops the poll timer around the work and restarts it only
 * while the port is still open; the poll tick runs pollOnce the same way. Results go into the
 * status line, the record line and the log, and each change is reported through the changed hook.
 */
#include "tavrun_terminal.h"

#include "platform/serial_port.h"

#include <QElapsedTimer>
#include <QLocale>
#include <thread>

namespace keldo::devices::tavrun {

namespace {
// Marks the terminal busy for one operation; the mark goes however it ends.
class BusyMark {
public:
    // The destructor clears the flag, so every early return in buttonExchange, statusPoll and
    // relayOff leaves the terminal free again.
    explicit BusyMark(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyMark() { busy_ = false; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    bool& busy_;
};

QString u(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

TavrunTerminal::TavrunTerminal(Hooks hooks) : hooks_(std::move(hooks)) {
    // Without a clock hook, the PC's current time is used.
    if (!hooks_.now)
        hooks_.now = [] { return QDateTime::currentDateTime(); };
    poll_.setInterval(kPollIntervalMs);
    // Both timers call back into this object; the destructor stops them before the members go.
    QObject::connect(&poll_, &QTimer::timeout, [this] { statusPoll(); });
    relayTimer_.setInterval(kRelayPulseMs);
    relayTimer_.setSingleShot(true);
    QObject::connect(&relayTimer_, &QTimer::timeout, [this] { relayOff(); });
}

TavrunTerminal::~TavrunTerminal() {
    poll_.stop();
    relayTimer_.stop();
}

void TavrunTerminal::setPortNumber(int number) {
    portNumber_ = number;
}
void TavrunTerminal::setDevice(const QString& device) {
    device_ = device;
}

bool TavrunTerminal::isOpen() const {
    return session_ && session_->isOpen();
}

int TavrunTerminal::lastResult() const {
    return session_ ? session_->lastResult() : kPortNotSet;
}

void TavrunTerminal::notify() {
    if (hooks_.changed)
        hooks_.changed();
}

// Keeps the event loop running for `ms` milliseconds, sleeping 1 ms between rounds. A value of 0
// or less returns at once.
void TavrunTerminal::pause(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (hooks_.processEvents)
            hooks_.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TavrunTerminal::addLog(const QString& line) {
    log_.append(line);
    // With kMaxLogLines at 10, the 11th line is appended and then the whole log is cleared, that
    // line included.
    if (log_.size() > kMaxLogLines)
        log_.clear();
    notify();
}

void TavrunTerminal::restartPoll() {
    if (isOpen())
        poll_.start();
}

// If openPort fails, the mark still clears on return and the poll is not restarted here. On
// success openPort has already started it, and it is stopped again before `work`.
template <class F> bool TavrunTerminal::buttonExchange(F&& work) {
    if (busy_)
        return false;
    BusyMark mark(busy_);
    if (!openPort())
        return false;
    poll_.stop();
    const bool ok = work();
    restartPoll();
    return ok;
}

bool TavrunTerminal::openPort() {
    if (isOpen())
        return true;
    // An explicit device wins; otherwise the COM number picks the device.
    const std::string device =
        device_.isEmpty() ? platform::comPortDevice(portNumber_) : device_.toStdString();
    // Any old session goes first, its destructor closing its port, so each opening gets a new port
    // object for the device chosen now.
    session_.reset(); // a new port object each time, on the port selected now
    session_ =
        std::make_unique<TavrunSession>(platform::makeSerialPort(device), hooks_.processEvents);
    statusLine_.clear();
    recordLine_.clear();
    notify();
    std::string why;
    // On failure session_ stays but is closed, so isOpen() is false and the next operation tries
    // to open again.
    if (!session_->open(why)) {
        const QString port =
            device_.isEmpty() ? QStringLiteral("COM %1").arg(portNumber_) : device_;
        if (hooks_.error)
            hooks_.error(QStringLiteral("Não foi possível abrir porta %1!").arg(port));
        return false;
    }
    poll_.start();
    return true;
}

void TavrunTerminal::togglePort() {
    if (busy_)
        return;
    // The poll timer keeps running after a close, so its next tick reopens the port through
    // pollOnce.
    if (isOpen())
        session_->close();
    else
        openPort();
}

bool TavrunTerminal::statusPoll() {
    if (busy_)
        return false;
    BusyMark mark(busy_);
    // The poll is stopped while the reading runs and restarted only if the port is still open.
    poll_.stop();
    const bool ok = pollOnce();
    restartPoll();
    return ok;
}

bool TavrunTerminal::pollOnce() {
    if (!openPort())
        return false;
    const TavrunSession::Reading reading = session_->readTerminal(false);
    // addLog reports the change itself, so the new status line is shown with the log line.
    if (!reading.answered) {
        statusLine_ = QString::fromUtf8(kNotDetectedText);
        const QDateTime now = hooks_.now();
        addLog(QStringLiteral("Erro - ") + now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        return false;
    }
    if (reading.punchWaiting && reading.record) {
        recordLine_ = u(recordText(*reading.record));
        notify();
        beepOnce(1);
        addLog(QStringLiteral("  ponto: ") + hooks_.now().toString(QStringLiteral("hh:mm:ss")) +
               QLatin1Char(' ') + recordLine_);
    }
    statusLine_ = u(resultText(session_->lastResult()));
    notify();
    // This is the result of the last exchange made: the status, the record-done or the second
    // beep, whichever came last.
    return session_->lastResult() == kOk;
}

bool TavrunTerminal::beep(int count) {
    return buttonExchange([&] { return beepOnce(count); });
}

bool TavrunTerminal::beepOnce(int count) {
    // Any count other than 2 sends a single beep.
    const Command command = count == 2 ? Command::DoubleBeep : Command::Beep;
    bool ok = session_->exchange(command).ok();
    if (ok) {
        // The terminal sounds the beep on the second request.
        ok = session_->exchange(command).ok();
        // The pause and the status text follow whether or not the second request succeeded.
        pause(kAfterCommandMs);
        statusLine_ = QString::fromUtf8(count == 2 ? kBeep2Text : kBeep1Text);
        notify();
    }
    return ok;
}

bool TavrunTerminal::setClock() {
    return buttonExchange([&] {
        if (!session_->exchange(Command::Status).ok())
            return false;
        // The log is cleared only once the status came back clean.
        log_.clear();
        const QDateTime now = hooks_.now();
        const QDate d = now.date();
        const QTime t = now.time();
        const auto data = clockData(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                                    d.dayOfWeek() % 7);
        const bool ok = session_->exchange(Command::SetClock, data).ok();
        pause(kAfterCommandMs);
        statusLine_ = QString::fromUtf8(kClockSentText);
        notify();
        return ok;
    });
}

bool TavrunTerminal::relay() {
    bool started = false;
    const bool ok = buttonExchange([&] {
        // This is set only when the work ran, that is, when the terminal was free and the port
        // opened.
        started = true;
        return session_->exchange(Command::RelayOn).ok();
    });
    // The off timer starts even when RelayOn failed, so relay-off is still sent.
    if (started)
        relayTimer_.start(kRelayPulseMs);
    return ok;
}

void TavrunTerminal::relayOff() {
    relayTimer_.stop();
    // Another exchange is waiting, so relay-off tries again in kSettleMs (10 ms) rather than
    // exchanging now.
    if (busy_) {
        relayTimer_.start(kSettleMs);
        return;
    }
    BusyMark mark(busy_);
    // With the port closed there is nothing to send, and no retry is scheduled.
    if (!session_ || !isOpen())
        return;
    poll_.stop();
    session_->exchange(Command::RelayOff);
    restartPoll();
}

bool TavrunTerminal::readClock() {
    TavrunSession::Reading reading;
    if (!buttonExchange([&] {
            // Passing true fetches a record even when no punch is waiting. The lambda returns
            // true, so buttonExchange's result only says that the terminal was free and the port
            // opened.
            reading = session_->readTerminal(true);
            return true;
        }))
        return false;
    if (!reading.answered || !reading.record)
        return false;
    // The text is written without the card digits: the date and time only.
    recordLine_ = u(recordText(*reading.record, false));
    notify();
    return true;
}

} // namespace keldo::devices::tavrun

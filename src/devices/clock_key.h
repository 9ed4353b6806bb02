#pragma once

// The real-time clock key (a TimeHASP attached to the PC): the key maker's
// service routine as an interface, the installation's seed and passwords,
// and what the "Time Hasp" dialog does with the key. The dialog `TfmConfTime`
// binds its controls to ClockKeyPanel and `keldoctl clock-key` calls the same
// operations.
//
// There is no vendor library for the key on Linux: the program's backend
// (makeClockKeyService) answers as a port with no key attached until one
// exists; tests and demos use the simulated key in sim/devices.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace keldo::devices {

// The key service routine. Every parameter is a 32-bit signed integer; P1 to
// P4 carry inputs in and results out.
class ClockKeyService {
public:
    virtual ~ClockKeyService();
    virtual void call(std::int32_t service, std::int32_t seed, std::int32_t port,
                      std::int32_t password1, std::int32_t password2, std::int32_t& p1,
                      std::int32_t& p2, std::int32_t& p3, std::int32_t& p4) = 0;
};

// Services the dialog uses.
namespace keyservice {
inline constexpr std::int32_t kPresence = 1; // P1 non-zero: a key is attached
inline constexpr std::int32_t kStatus = 5;   // not found: P2 = 1, or P2 = 0 and P3 != 0
inline constexpr std::int32_t kSetTime = 70; // P4 hour, P2 minute, P1 second
inline constexpr std::int32_t kReadTime = 71;
inline constexpr std::int32_t kSetDate = 72; // P1 day, P2 month, P4 two-digit year
inline constexpr std::int32_t kReadDate = 73;
inline constexpr std::int32_t kWrongPassword = -28; // P3
} // namespace keyservice

// The installation's values, from [TIMEHASP] SEED, PASSWORD1 and PASSWORD2 of
// $KELDO_ROOT/platform.cfg (0 when missing).
struct ClockKeySecrets {
    std::int32_t seed = 0;
    std::int32_t password1 = 0;
    std::int32_t password2 = 0;
};
ClockKeySecrets readClockKeySecrets();

// The program's backend: no vendor library exists on Linux, so it reports no
// key attached (service 1 answers P1 = 0) and fails every other service.
std::unique_ptr<ClockKeyService> makeClockKeyService();

// A field that does not convert to a number; what() is the standard text
// "'<text>' is not a valid integer value" (the conversion of collector_config.h).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two-digit year as four: 95..99 are 1995..1999, the rest 20xx.
int centuryOf(int twoDigitYear);

inline constexpr int kRealTimeIntervalMs = 3000;

class ClockKeyPanel {
public:
    enum class Colour { Default, Red, Blue, Navy };
    struct View {
        QString status; // "Conectado" / "Não Conectado."
        Colour statusColour = Colour::Default;
        QString date;
        QString time;
        Colour dateTimeColour = Colour::Navy;
        QString statusBar;
    };

    ClockKeyPanel(ClockKeyService& key, ClockKeySecrets secrets);

    const View& view() const { return view_; }

    // The operations of the dialog; each returns true when the key did what
    // was asked.
    bool openDialog();       // presence, then date and time
    bool verifyConnection(); // "&Verificar Conexão"
    bool readDate();
    bool readTime();
    // "Atualizar &Data" with the date field "DD/MM/YYYY"; throws ConversionError
    // after the presence and status checks when a part is not a number, and
    // then nothing reaches the key.
    bool setDate(const QString& field);
    // "Atualizar &Hora" with the time field "HH:MM:SS"; throws as setDate.
    bool setTime(const QString& field);
    bool realTimeTick(); // each tick of "&Modo real-time"

private:
    bool presence();
    bool keyReady();
    void callKey(std::int32_t service);

    ClockKeyService& key_;
    ClockKeySecrets secrets_;
    std::int32_t p1_ = 0, p2_ = 0, p3_ = 0, p4_ = 0;
    View view_;
};

} // namespace keldo::devices

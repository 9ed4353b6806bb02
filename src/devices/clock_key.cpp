/*
 * Drives a clock key through one service routine and keeps a View of what the dialog shows.
 * ClockKeyPanel passes the installation's seed and passwords on every call. Its four in-out
 * registers, p1_ to p4_, carry values between calls. Each read or set first checks presence, then
 * status, then loads the registers, calls the service and reads results or an error code from p3_.
 * The backend made here answers as if no key were attached. readClockKeySecrets takes the seed and
 * passwords from platform.cfg.
 */
#include "clock_key.h"

#include "collector_config.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace keldo::devices {

ClockKeyService::~ClockKeyService() = default;

namespace {

// A port with nothing on it: no vendor library exists on this system.
class AbsentKey final : public ClockKeyService {
public:
    void call(std::int32_t service, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
              std::int32_t& p1, std::int32_t&, std::int32_t& p3, std::int32_t&) override {
        // Presence reports no key, and every other service fails with the error code below in P3.
        if (service == keyservice::kPresence)
            p1 = 0;
        else
            p3 = kNoKey;
    }
    static constexpr std::int32_t kNoKey = -3;
};

} // namespace

ClockKeySecrets readClockKeySecrets() {
    // Any key missing from the file reads as 0.
    const platform::IniFile cfg((platform::keldoRoot() / "platform.cfg").string());
    return {cfg.readInteger("TIMEHASP", "SEED", 0), cfg.readInteger("TIMEHASP", "PASSWORD1", 0),
            cfg.readInteger("TIMEHASP", "PASSWORD2", 0)};
}

std::unique_ptr<ClockKeyService> makeClockKeyService() {
    return std::make_unique<AbsentKey>();
}

namespace {
// A part of a date or time field as a number.
int fieldPart(const QString& text) {
    try {
        // toInteger's ConfigError is rethrown as ConversionError with the same text.
        return toInteger(text);
    } catch (const ConfigError& e) {
        throw ConversionError(e.what());
    }
}
} // namespace

int centuryOf(int twoDigitYear) {
    // Years 95 to 99 fall in the 1900s and 0 to 94 in the 2000s: 24 gives 20, and 97 gives 19.
    return twoDigitYear > 94 ? 19 : 20;
}

ClockKeyPanel::ClockKeyPanel(ClockKeyService& key, ClockKeySecrets secrets)
    : key_(key), secrets_(secrets) {}

void ClockKeyPanel::callKey(std::int32_t service) {
    // The port argument is always 0. The four registers are passed by reference and keep whatever
    // the key left in them.
    key_.call(service, secrets_.seed, 0, secrets_.password1, secrets_.password2, p1_, p2_, p3_,
              p4_);
}

bool ClockKeyPanel::presence() {
    callKey(keyservice::kPresence);
    // The view changes only on failure: status, date and time turn red, and the date and time show
    // *** placeholders.
    if (p1_ != 0)
        return true;
    view_.status = QStringLiteral("Não Conectado.");
    view_.statusColour = Colour::Red;
    view_.date = view_.time = QStringLiteral("***");
    view_.dateTimeColour = Colour::Red;
    return false;
}

bool ClockKeyPanel::keyReady() {
    callKey(keyservice::kStatus);
    // No key is found when P2 is 1, or when P2 is 0 and P3 is non-zero; only the status bar
    // changes.
    if (p2_ == 1 || (p2_ == 0 && p3_ != 0)) {
        view_.statusBar = QStringLiteral("Não encontrado o TimeHASP.");
        return false;
    }
    return true;
}

bool ClockKeyPanel::verifyConnection() {
    if (!presence())
        return false;
    view_.status = QStringLiteral("Conectado");
    view_.statusColour = Colour::Blue;
    // verifyConnection sets the date/time colour to navy, while openDialog leaves that colour as
    // it is.
    view_.dateTimeColour = Colour::Navy;
    return true;
}

bool ClockKeyPanel::openDialog() {
    if (!presence())
        return false;
    view_.status = QStringLiteral("Conectado");
    view_.statusColour = Colour::Blue;
    const bool date = readDate();
    const bool time = readTime();
    // Both reads run even when the date read fails, so the time still refreshes.
    return date && time;
}

bool ClockKeyPanel::realTimeTick() {
    if (!verifyConnection())
        return false;
    const bool date = readDate();
    const bool time = readTime();
    return date && time;
}

bool ClockKeyPanel::readDate() {
    if (!presence() || !keyReady())
        return false;
    // Clearing the registers keeps values left over from the status call out of the date request.
    p1_ = p2_ = p4_ = 0;
    callKey(keyservice::kReadDate);
    if (p3_ == keyservice::kWrongPassword) {
        view_.statusBar = QStringLiteral("Senha inválida.");
        return false;
    }
    if (p3_ != 0) {
        view_.statusBar = QStringLiteral("Leitura de Data Falhou. Código de erro = %1").arg(p3_);
        return false;
    }
    view_.statusBar = QStringLiteral("Leitura de Data OK.");
    // P1 is the day, P2 the month and P4 the two-digit year: 5, 3 and 24 give 05/03/2024.
    view_.date = QString::asprintf("%.2d/%.2d/%.2d%.2d", p1_, p2_, centuryOf(p4_), p4_);
    return true;
}

bool ClockKeyPanel::readTime() {
    if (!presence() || !keyReady())
        return false;
    callKey(keyservice::kReadTime);
    if (p3_ == keyservice::kWrongPassword) {
        view_.statusBar = QStringLiteral("Senha inválida.");
        return false;
    }
    if (p3_ != 0) {
        view_.statusBar = QStringLiteral("Leitura de Hora falhou. Código de erro = %1").arg(p3_);
        return false;
    }
    // P4 is the hour, P2 the minute and P1 the second: 9, 7 and 30 give 09:07:30.
    view_.time = QString::asprintf("%.2d:%.2d:%.2d", p4_, p2_, p1_);
    return true;
}

bool ClockKeyPanel::setDate(const QString& field) {
    if (!presence() || !keyReady())
        return false;
    // The parts are read at fixed positions in DD/MM/YYYY: for 25/12/2024 they are 25, 12 and 24,
    // the last two digits of the year. A part that is not a number throws before the key is
    // called.
    const int day = fieldPart(field.mid(0, 2));
    const int month = fieldPart(field.mid(3, 2));
    const int year = fieldPart(field.mid(8, 2));
    p1_ = day;
    p2_ = month;
    p4_ = year;
    callKey(keyservice::kSetDate);
    if (p3_ == keyservice::kWrongPassword) {
        view_.statusBar = QStringLiteral("Senha inválida.");
        return false;
    }
    if (p3_ != 0) {
        view_.statusBar =
            QStringLiteral("Atualização de Data falhou. Código de Erro = %1").arg(p3_);
        return false;
    }
    view_.statusBar = QStringLiteral("Data Atualizada com sucesso!.");
    return true;
}

bool ClockKeyPanel::setTime(const QString& field) {
    if (!presence() || !keyReady())
        return false;
    // The parts are read at fixed positions in HH:MM:SS: 08:15:00 gives 8, 15 and 0.
    const int hour = fieldPart(field.mid(0, 2));
    const int minute = fieldPart(field.mid(3, 2));
    const int second = fieldPart(field.mid(6, 2));
    p4_ = hour;
    p2_ = minute;
    p1_ = second;
    callKey(keyservice::kSetTime);
    if (p3_ == keyservice::kWrongPassword) {
        view_.statusBar = QStringLiteral("Senha inválida!.");
        return false;
    }
    if (p3_ != 0) {
        view_.statusBar =
            QStringLiteral("Atualização de Hora falhou. Código de Erro = %1").arg(p3_);
        return false;
    }
    view_.statusBar = QStringLiteral("Hora Atualizada com sucesso!");
    return true;
}

} // namespace keldo::devices

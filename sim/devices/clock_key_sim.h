#pragma once

// A simulated TimeHASP key behind the key service routine: its own clock
// (running, or stopped for tests), the seed and passwords it accepts,
// whether it is attached and ready, and error codes injected for the next
// N calls of a service.
//
//   ClockKeySimulator key({1234, 111, 222});
//   key.setClock(QDateTime(QDate(2005, 3, 7), QTime(10, 0)));
//   ClockKeyPanel panel(key, {1234, 111, 222});

#include "devices/clock_key.h"

#include <QDateTime>
#include <map>

namespace keldo::sim {

class ClockKeySimulator final : public devices::ClockKeyService {
public:
    // P3 codes of the simulated key beyond the wrong password (-28).
    static constexpr std::int32_t kNotAttached = -3;
    static constexpr std::int32_t kBadValue = -7;

    explicit ClockKeySimulator(devices::ClockKeySecrets accepted);

    void call(std::int32_t service, std::int32_t seed, std::int32_t port, std::int32_t password1,
              std::int32_t password2, std::int32_t& p1, std::int32_t& p2, std::int32_t& p3,
              std::int32_t& p4) override;

    void setAttached(bool attached) { attached_ = attached; }
    // A key attached but not answering its status (service 5 gives P2 = 1).
    void setReady(bool ready) { ready_ = ready; }
    // The key's clock from now on; frozen keeps it at that instant.
    void setClock(const QDateTime& when, bool frozen = true);
    QDateTime clock() const;
    // The next `count` calls of `service` answer P3 = code.
    void failNext(std::int32_t service, std::int32_t code, int count = 1);

    // What the last set-date call carried (day, month, two-digit year).
    struct Triple {
        std::int32_t a = -1, b = -1, c = -1;
    };
    Triple lastDateSet() const { return lastDate_; }

private:
    devices::ClockKeySecrets accepted_;
    bool attached_ = true;
    bool ready_ = true;
    QDateTime base_ = QDateTime::currentDateTime();
    bool frozen_ = false;
    qint64 offsetSecs_ = 0;
    std::map<std::int32_t, std::pair<std::int32_t, int>> failures_;
    Triple lastDate_;
};

} // namespace keldo::sim

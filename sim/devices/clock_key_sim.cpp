/*
 * Answers the simulated key's service calls through p1..p4, with p3 the result code. call() checks
 * in a fixed order: presence answers even when the key is detached, then attachment and port 0,
 * then status, then injected failures, and only then the seed and passwords, so an injected code
 * is returned even to a wrong password. Reading and setting go through clock(), and a set keeps
 * the frozen or running mode that setClock last chose.
 */
#include "clock_key_sim.h"

namespace keldo::sim {

using namespace devices::keyservice;

ClockKeySimulator::ClockKeySimulator(devices::ClockKeySecrets accepted) : accepted_(accepted) {}

void ClockKeySimulator::setClock(const QDateTime& when, bool frozen) {
    frozen_ = frozen;
    base_ = when;
    // A running clock continues from `when`: one set an hour ahead of the PC gets offsetSecs_
    // 3600.
    offsetSecs_ = QDateTime::currentDateTime().secsTo(when);
}

QDateTime ClockKeySimulator::clock() const {
    return frozen_ ? base_ : QDateTime::currentDateTime().addSecs(offsetSecs_);
}

void ClockKeySimulator::failNext(std::int32_t service, std::int32_t code, int count) {
    failures_[service] = {code, count};
}

void ClockKeySimulator::call(std::int32_t service, std::int32_t seed, std::int32_t port,
                             std::int32_t password1, std::int32_t password2, std::int32_t& p1,
                             std::int32_t& p2, std::int32_t& p3, std::int32_t& p4) {
    if (service == kPresence) {
        p1 = attached_ ? 1 : 0;
        return;
    }
    if (!attached_ || port != 0) {
        p2 = 0;
        p3 = kNotAttached;
        return;
    }
    if (service == kStatus) {
        p2 = ready_ ? 0 : 1;
        p3 = 0;
        return;
    }
    if (auto f = failures_.find(service); f != failures_.end() && f->second.second > 0) {
        p3 = f->second.first;
        // The entry goes once its count runs out, so later calls reach the normal path; a count of
        // 0 from failNext is never applied.
        if (--f->second.second == 0)
            failures_.erase(f);
        return;
    }
    if (seed != accepted_.seed || password1 != accepted_.password1 ||
        password2 != accepted_.password2) {
        p3 = kWrongPassword;
        return;
    }
    const QDateTime now = clock();
    switch (service) {
    case kReadDate:
        p1 = now.date().day();
        p2 = now.date().month();
        // The year goes out as two digits: 2005 reads as 5.
        p4 = now.date().year() % 100;
        p3 = 0;
        return;
    case kReadTime:
        p4 = now.time().hour();
        p2 = now.time().minute();
        p1 = now.time().second();
        p3 = 0;
        return;
    case kSetDate: {
        // This is recorded before validation, so a refused set-date still shows what it carried.
        lastDate_ = {p1, p2, p4};
        const QDate d(devices::centuryOf(p4) * 100 + p4, p2, p1);
        if (p4 < 0 || p4 > 99 || !d.isValid()) {
            p3 = kBadValue;
            return;
        }
        setClock(QDateTime(d, now.time()), frozen_);
        p3 = 0;
        return;
    }
    case kSetTime: {
        const QTime t(p4, p2, p1);
        if (!t.isValid()) {
            p3 = kBadValue;
            return;
        }
        setClock(QDateTime(now.date(), t), frozen_);
        p3 = 0;
        return;
    }
    default:
        p3 = kBadValue;
        return;
    }
}

} // namespace keldo::sim

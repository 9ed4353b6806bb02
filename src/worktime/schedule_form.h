// A schedule as the window "Horários de trabalho" shows it: every field as
// the text the operator types, and back. The texts go through the same
// parsers as keldoctl schedule set, so the window refuses what keldoctl
// refuses, with the same message.
//
//   ScheduleTexts t = textsOf(*loadSchedule(db, "ADM"));
//   t.week[5] = "08:00-12:00";                 // Saturday mornings too
//   saveSchedule(db, scheduleFromTexts(t));    // throws ScheduleFieldError
//
// Plain Qt Core: no widgets.
#pragma once

#include "schedule.h"

#include <QStringList>
#include <array>

namespace keldo::worktime {

// Which field a refusal is about, so the window can put the cursor there.
enum class ScheduleField {
    Whole, // the schedule as a whole
    Codigo,
    Descricao,
    Week,  // `index`: the weekday, Monday first
    Cycle, // `index`: the cycle day, from 0
    MarkTolerance,
    DayTolerance,
    WorkdayBands,
    RestBands,
    HolidayBands,
    HourBank,
};

class ScheduleFieldError : public ScheduleError {
public:
    ScheduleFieldError(const QString& text, ScheduleField field, int index = 0)
        : ScheduleError(text), field(field), index(index) {}
    ScheduleField field;
    int index;
};

struct ScheduleTexts {
    QString codigo, descricao;
    bool cycle = false;
    // Weekly: "HH:MM-HH:MM HH:MM-HH:MM", Monday first; empty or "-": rest.
    std::array<QString, 7> week;
    // Cycle: one text per day, the first is position 1; empty or "-": rest.
    QStringList cycleDays;
    QString markTolerance = QStringLiteral("5"), dayTolerance = QStringLiteral("10");
    bool reducedNight = true, nightExtension = false, preassignedBreak = false;
    QString workdayBands = QStringLiteral("*:50"), restBands = QStringLiteral("*:100"),
            holidayBands = QStringLiteral("*:100");
    QString hourBankMonths = QStringLiteral("0");
    friend bool operator==(const ScheduleTexts&, const ScheduleTexts&) = default;
};

// The texts of a stored schedule (a rest day as "-").
ScheduleTexts textsOf(const Schedule& schedule);

// Parses every text and validates the whole (validateSchedule). Throws
// ScheduleFieldError with the parser's own message and the field it is
// about; nothing is stored.
Schedule scheduleFromTexts(const ScheduleTexts& texts);

} // namespace keldo::worktime

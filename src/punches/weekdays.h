// The day labels of the punch windows and the time card: the weekday in
// Portuguese, or "Feriado" for a day in the holiday table.
#pragma once

#include <QDate>
#include <QString>

namespace keldo::punches {

inline constexpr const char* kHolidayLabel = "Feriado";

// Sunday first, as the labels are read by QDate::dayOfWeek() % 7.
inline constexpr const char* kWeekdayLabels[7] = {"Domingo", "Segunda", "Terça", "Quarta",
                                                  "Quinta",  "Sexta",   "Sábado"};

// Empty for an invalid date.
inline QString weekdayLabel(const QDate& day) {
    return day.isValid() ? QString::fromUtf8(kWeekdayLabels[day.dayOfWeek() % 7]) : QString();
}

inline QString dayLabel(const QDate& day, bool holiday) {
    return holiday ? QString::fromUtf8(kHolidayLabel) : weekdayLabel(day);
}

} // namespace keldo::punches

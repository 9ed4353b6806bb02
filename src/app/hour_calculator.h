// The hour calculator of "Utilitários" → "Calculadora de horas" when no
// HORIX program is configured: a tape of times added and subtracted, and the
// conversion between minutes and decimal hours that payroll asks for.
//
//   HourTape tape;
//   tape.add(*parseHours("08:00"));
//   tape.subtract(*parseHours("00:45"));
//   formatHours(tape.total());   // "07:15"
//   decimalHours(tape.total());  // 7.25
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace keldo::app {

// "HH:MM" (any number of hours, minutes 00 to 59), "HHMM" as typed on the
// numeric keypad ("0830"), or whole hours ("8"); a leading "-" makes it
// negative. Blanks around are ignored. nullopt for anything else.
std::optional<int> parseHours(const QString& text);
// Minutes as "HH:MM", with "-" when negative; hours go past 24 ("27:15").
QString formatHours(int minutes);
// Minutes as decimal hours (45 → 0.75).
double decimalHours(int minutes);
// Decimal hours as whole minutes, rounded (0.75 → 45, 1.999 → 120).
int minutesOfDecimal(double hours);

class HourTape {
public:
    struct Line {
        int minutes;
        bool subtracted;
    };
    void add(int minutes) { lines_.append({minutes, false}); }
    void subtract(int minutes) { lines_.append({minutes, true}); }
    void clear() { lines_.clear(); }
    const QList<Line>& lines() const { return lines_; }
    int total() const;

private:
    QList<Line> lines_;
};

} // namespace keldo::app

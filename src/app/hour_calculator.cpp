/*
 * Parses, prints and converts hour amounts held as signed whole minutes, and HourTape sums them by
 * adding and subtracting its lines. Forms are tried in order: "H:MM", then digits whose last two
 * are minutes, then whole hours. So "123" is 1:23 (83 minutes), while "45", too short for the
 * keypad form, means 45 hours.
 */
#include "hour_calculator.h"

#include <QRegularExpression>
#include <cmath>

namespace keldo::app {

std::optional<int> parseHours(const QString& text) {
    static const QRegularExpression colon(QStringLiteral("^(-?)(\\d{1,5}):([0-5]\\d)$"));
    static const QRegularExpression keypad(QStringLiteral("^(-?)(\\d{1,5})([0-5]\\d)$"));
    static const QRegularExpression whole(QStringLiteral("^(-?)(\\d{1,2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = colon.match(t);
    if (!m.hasMatch())
        m = keypad.match(t);
    int minutes;
    if (m.hasMatch()) {
        minutes = m.captured(2).toInt() * 60 + m.captured(3).toInt();
    } else {
        m = whole.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        // One or two digits are whole hours: "8" gives 480.
        minutes = m.captured(2).toInt() * 60;
    }
    // The sign is captured separately, so "-0:30" gives -30 and "-0" gives 0.
    return m.captured(1).isEmpty() ? minutes : -minutes;
}

QString formatHours(int minutes) {
    // The sign and the absolute value are written apart: -75 gives "-01:15".
    const int a = std::abs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

double decimalHours(int minutes) {
    return minutes / 60.0;
}

int minutesOfDecimal(double hours) {
    // std::lround rounds halves away from zero.
    return int(std::lround(hours * 60.0));
}

int HourTape::total() const {
    int sum = 0;
    for (const Line& l : lines_)
        sum += l.subtracted ? -l.minutes : l.minutes;
    return sum;
}

} // namespace keldo::app

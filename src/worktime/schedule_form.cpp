/*
 * Converts a schedule into the texts the window edits and back again. textsOf formats every field.
 * scheduleFromTexts parses each text with the same parsers keldoctl uses and then runs
 * validateSchedule over the result. Every refusal leaves as a ScheduleFieldError that carries the
 * field and, for a weekday or cycle day, its index, so the window can place the cursor. The
 * parser's own message travels unchanged.
 */
#include "schedule_form.h"

namespace keldo::worktime {
namespace {

// Accepts any whole number after trimming blanks, a sign included, and leaves the range to
// validateSchedule. So " 15 " gives 15 and "-3" passes here, while "1.5" or an empty text throws.
// `what` is the field's UTF-8 label and heads the message.
int minutesOf(const QString& text, ScheduleField field, const char* what) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw ScheduleFieldError(
            QStringLiteral("%1: informe um número inteiro.").arg(QString::fromUtf8(what)), field);
    return n;
}

// The ScheduleFieldError clause must come first: it derives from ScheduleError, and without it an
// error that already names its field would be wrapped again, losing its field and index.
template <typename Parse> auto parsed(ScheduleField field, int index, Parse&& parse) {
    try {
        return parse();
    } catch (const ScheduleFieldError&) {
        throw;
    } catch (const ScheduleError& e) {
        throw ScheduleFieldError(e.text(), field, index);
    }
}

} // namespace

// Both the week and the cycle are filled whatever the kind, so switching kinds in the window still
// shows the other kind's stored days. formatPairs writes each rest day as "-".
ScheduleTexts textsOf(const Schedule& s) {
    ScheduleTexts t;
    t.codigo = s.codigo;
    t.descricao = s.descricao;
    t.cycle = s.kind == ScheduleKind::Cycle;
    for (size_t i = 0; i < t.week.size(); ++i)
        t.week[i] = formatPairs(s.week[i]);
    for (const DayPairs& d : s.cycle)
        t.cycleDays << formatPairs(d);
    t.markTolerance = QString::number(s.markTolerance);
    t.dayTolerance = QString::number(s.dayTolerance);
    t.reducedNight = s.reducedNight;
    t.nightExtension = s.nightExtension;
    t.preassignedBreak = s.preassignedBreak;
    t.workdayBands = formatBands(s.workdayBands);
    t.restBands = formatBands(s.restBands);
    t.holidayBands = formatBands(s.holidayBands);
    t.hourBankMonths = QString::number(s.hourBankMonths);
    return t;
}

// Only the chosen kind's day texts are parsed, so the other kind's pairs stay empty in the result.
// Parsing stops at the first bad field, in this order: days, tolerances, bands, hour bank. Only
// after that is the whole schedule validated.
Schedule scheduleFromTexts(const ScheduleTexts& t) {
    Schedule s;
    s.codigo = t.codigo.trimmed();
    s.descricao = t.descricao.trimmed();
    s.kind = t.cycle ? ScheduleKind::Cycle : ScheduleKind::Weekly;
    if (t.cycle) {
        // An empty list of cycle days yields an empty cycle, which validateSchedule then refuses.
        for (int i = 0; i < t.cycleDays.size(); ++i)
            s.cycle << parsed(ScheduleField::Cycle, i, [&] { return parsePairs(t.cycleDays[i]); });
    } else {
        for (int i = 0; i < 7; ++i)
            s.week[size_t(i)] =
                parsed(ScheduleField::Week, i, [&] { return parsePairs(t.week[size_t(i)]); });
    }
    // Only the number form is checked here; the 0..60 range is checked in validateSchedule and
    // lands on this field through its message prefix.
    s.markTolerance =
        minutesOf(t.markTolerance, ScheduleField::MarkTolerance, "Tolerância por marcação");
    s.dayTolerance = minutesOf(t.dayTolerance, ScheduleField::DayTolerance, "Tolerância diária");
    s.reducedNight = t.reducedNight;
    s.nightExtension = t.nightExtension;
    s.preassignedBreak = t.preassignedBreak;
    s.workdayBands =
        parsed(ScheduleField::WorkdayBands, 0, [&] { return parseBands(t.workdayBands); });
    s.restBands = parsed(ScheduleField::RestBands, 0, [&] { return parseBands(t.restBands); });
    s.holidayBands =
        parsed(ScheduleField::HolidayBands, 0, [&] { return parseBands(t.holidayBands); });
    s.hourBankMonths = minutesOf(t.hourBankMonths, ScheduleField::HourBank, "Banco de horas");

    // The whole schedule's checks, each sent to the field it is about.
    try {
        validateSchedule(s);
    } catch (const ScheduleError& e) {
        const QString& text = e.text();
        // Only the cursor's place depends on these prefixes: an unknown one
        // leaves it where it was.
        ScheduleField field = ScheduleField::Whole;
        // The matching keys on how validateSchedule's messages begin; "Tolerância por" and
        // "Tolerância diária" keep the two tolerances apart.
        if (text.startsWith(QStringLiteral("Código")))
            field = ScheduleField::Codigo;
        else if (text.startsWith(QStringLiteral("Descrição")))
            field = ScheduleField::Descricao;
        else if (text.startsWith(QStringLiteral("Tolerância por")))
            field = ScheduleField::MarkTolerance;
        else if (text.startsWith(QStringLiteral("Tolerância diária")))
            field = ScheduleField::DayTolerance;
        else if (text.startsWith(QStringLiteral("Banco")))
            field = ScheduleField::HourBank;
        else if (text.startsWith(QStringLiteral("O horário semanal")))
            field = ScheduleField::Week;
        else if (text.startsWith(QStringLiteral("A escala")))
            field = ScheduleField::Cycle;
        // The index stays 0 because the whole-schedule message names no day, so a Week or Cycle
        // fault puts the cursor on the first day.
        throw ScheduleFieldError(text, field);
    }
    return s;
}

} // namespace keldo::worktime

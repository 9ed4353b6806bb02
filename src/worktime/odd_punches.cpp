/*
 * Finds the days the hour calculation flags IMPAR and, where the schedule shows which single mark
 * was forgotten, stores that mark as a punch. oddDays runs calculateHours and asks
 * missingScheduledMark about each flagged day. fillMissingPunches moves any day whose mark is
 * still in the future to the left-alone list, checks every affected date against closed periods,
 * and only then writes all new punches in one call to punches::savePunches. A dry run stops after
 * the closed-period check.
 */
#include "odd_punches.h"

#include "punches/audit_trail.h"
#include "punches/closed_periods.h"
#include "punches/punch_maintenance.h"

#include <QDateTime>
#include <limits>

namespace keldo::worktime {
namespace {

constexpr int kDay = 24 * 60;

// Next-day marks are shown by their minute of the day, so 1500 shows as 1500 % 1440 = 60.
QString marksText(const QList<int>& marks) {
    QStringList out;
    for (int m : marks)
        out << formatClock(m % kDay);
    return out.join(QLatin1Char(' '));
}

// Where the completing mark goes: its date and time of day.
std::pair<QDate, QTime> placeOf(const OddDay& d) {
    // Needs `missing` set. Example: 1500 gives the next date (1500 / 1440 = 1) at 01:00 (60 / 60
    // hours, 0 minutes).
    const int m = *d.missing;
    return {d.day.addDays(m / kDay), QTime(m % kDay / 60, m % 60)};
}

} // namespace

QString oddDayText(const OddDay& d) {
    QString text = d.day.toString(QStringLiteral("dd/MM/yyyy"));
    if (!d.marks.isEmpty())
        text += QLatin1Char(' ') + marksText(d.marks);
    if (d.missing)
        return text + QStringLiteral(" -> inclui %1").arg(formatClock(*d.missing % kDay));
    return text + QStringLiteral(" (%1)").arg(d.why);
}

std::optional<int> missingScheduledMark(const QList<int>& marks, const QList<int>& scheduled) {
    // Without exactly one scheduled mark more than punches, there is no single mark to fill.
    if (scheduled.isEmpty() || marks.size() + 1 != scheduled.size())
        return std::nullopt;
    std::optional<int> best;
    int bestDeviation = std::numeric_limits<int>::max();
    bool tie = false;
    // Tries leaving out each scheduled mark k in turn. Punch i pairs with scheduled i before k and
    // with scheduled i + 1 from k on, and every pair must lie within kOddMatchMinutes. Example:
    // punches 480 720 780 against schedule 480 720 780 1020: only k = 3 fits, with deviation 0,
    // since every smaller k pairs 780 with 1020, 240 apart. So 1020 is returned.
    for (qsizetype k = 0; k < scheduled.size(); ++k) {
        int deviation = 0;
        bool fits = true;
        for (qsizetype i = 0; i < marks.size() && fits; ++i) {
            const int d = std::abs(marks[i] - scheduled[i < k ? i : i + 1]);
            fits = d <= kOddMatchMinutes;
            deviation += d;
        }
        // The completed day must stay in order: the mark between its
        // neighbouring punches.
        if (fits && k > 0 && marks[k - 1] >= scheduled[k])
            fits = false;
        if (fits && k < marks.size() && marks[k] <= scheduled[k])
            fits = false;
        if (!fits)
            continue;
        // A strictly better fit clears an earlier tie; an equal fit at the best deviation makes
        // the answer ambiguous, and nullopt is returned.
        if (deviation < bestDeviation) {
            best = scheduled[k];
            bestDeviation = deviation;
            tie = false;
        } else if (deviation == bestDeviation) {
            tie = true;
        }
    }
    return tie ? std::nullopt : best;
}

QList<OddDay> oddDays(db::Database& db, const HoursJob& job) {
    QList<OddDay> out;
    calculateHours(db, job, [&](const EmployeeHours& e) {
        for (const DayFigures& f : e.days) {
            if (!(f.flags & kImpar))
                continue;
            OddDay d;
            d.matricula = e.matricula;
            d.nome = e.nome;
            d.day = f.data;
            for (const DayMark& m : f.marks)
                d.marks << m.minute;
            for (const DayMark& m : f.scheduled)
                d.scheduled << m.minute;
            // The reasons are tried in this order. The last test also assigns `missing`, so `why`
            // stays empty exactly when a mark was found.
            if (d.scheduled.isEmpty())
                d.why = QStringLiteral("dia sem marcações previstas");
            else if (d.marks.size() + 1 != d.scheduled.size())
                d.why = QStringLiteral("%1 batidas para %2 marcações previstas")
                            .arg(d.marks.size())
                            .arg(d.scheduled.size());
            else if (!(d.missing = missingScheduledMark(d.marks, d.scheduled)))
                d.why = QStringLiteral("as batidas não correspondem ao horário");
            out << d;
        }
    });
    return out;
}

FillMissingResult fillMissingPunches(db::Database& db, const FillMissingJob& job) {
    if (job.matricula.trimmed().isEmpty())
        throw ScheduleError(QStringLiteral("Selecione um colaborador!"));
    const QString reason = job.reason.trimmed();
    if (!job.dryRun && reason.isEmpty())
        throw ScheduleError(QStringLiteral("Informe o motivo da inclusão das batidas."));
    // The reason's length is checked even on a dry run, though only a real run requires a reason.
    if (reason.size() > punches::kReasonMaxLength)
        throw ScheduleError(
            QStringLiteral("Motivo com mais de %1 caracteres.").arg(punches::kReasonMaxLength));
    HoursJob hours;
    hours.matricula = job.matricula;
    hours.from = job.from;
    hours.to = job.to;

    FillMissingResult result;
    const QDateTime now = QDateTime::currentDateTime();
    for (OddDay& d : oddDays(db, hours)) {
        if (d.missing) {
            const auto [date, time] = placeOf(d);
            if (QDateTime(date, time) > now) {
                d.missing.reset();
                d.why = QStringLiteral("a marcação prevista ainda não passou");
            }
        }
        (d.missing ? result.filled : result.left) << d;
    }
    // With nothing to fill there is no closed-period check and no write, and inserted stays 0.
    if (result.filled.isEmpty())
        return result;

    // Closed days refuse the whole run before anything is written.
    punches::ClosedPeriods closed(db);
    // Both dates are checked because a mark past midnight is written on the next date, which may
    // lie in another period. A dry run throws here too.
    for (const OddDay& d : result.filled) {
        closed.check(db, job.matricula, d.day);
        closed.check(db, job.matricula, placeOf(d).first);
    }
    if (job.dryRun)
        return result;

    // The save is given days that show nothing, so it writes the one new
    // punch and leaves every stored punch of the day as it was (seconds
    // included); its audit row then shows the included time alone.
    punches::PunchSaveJob save;
    save.previewed.matricula = job.matricula;
    save.operatorLogin = job.operatorLogin;
    save.reason = reason;
    // Several filled days can put a mark on the same date, for example one day's next-day mark and
    // the next day's own mark. Each date therefore gets one empty previewed day and one cell list
    // holding all its times, and from..to widens to the earliest and latest date.
    for (const OddDay& d : result.filled) {
        const auto [date, time] = placeOf(d);
        if (!save.previewed.find(date)) {
            punches::PunchDay day;
            day.day = date;
            save.previewed.days << day;
            if (!save.previewed.from.isValid() || date < save.previewed.from)
                save.previewed.from = date;
            if (!save.previewed.to.isValid() || date > save.previewed.to)
                save.previewed.to = date;
        }
        bool added = false;
        for (punches::DayCells& cells : save.edited)
            if (cells.day == date) {
                cells.cells << time.toString(QStringLiteral("HH:mm"));
                added = true;
            }
        if (!added)
            save.edited << punches::DayCells{date, {time.toString(QStringLiteral("HH:mm"))}};
    }
    result.inserted = punches::savePunches(db, save).inserted;
    return result;
}

} // namespace keldo::worktime

/*
 * Works out each employee's day figures over a period. calculateHours checks the job, loads the
 * employees, schedules, assignments, holidays, justification codes and justifications, reads each
 * employee's punches from calculationStart on, and hands an EmployeeInput to calculatePeriod.
 * calculatePeriod walks the days from calculationStart, carrying state from day to day: the
 * next-date punches a day claimed, the last punch for the rest between shifts, the week's lost
 * rest, and the hour bank period with its running saldo. It returns only the days from `from` on.
 * totalsOf sums the days, and the csv and format functions turn figures and totals into text.
 */
#include "day_calculation.h"

#include "db/database.h"
#include "punches/time_card.h"

#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace keldo::worktime {
namespace {

constexpr int kDay = 24 * 60;
// Night window k runs from k*kDay + kNightStart - kDay to k*kDay + kNightEnd. Window 0 is
// -120..300, from 22:00 of the previous date to 05:00 of the day's own date, and window 1 is
// 1320..1740.
constexpr int kNightStart = 22 * 60; // of the day before the window's morning
constexpr int kNightEnd = 5 * 60;
constexpr int kLongWork = 6 * 60, kLongBreak = 60;   // CLT art. 71
constexpr int kShortWork = 4 * 60, kShortBreak = 15; // CLT art. 71 §1
// Marks of a day lie within its date and the next (a pair over midnight, the
// next date's reach), so night windows of four mornings cover them.
constexpr int kNightWindows = 4;

// a / b to the nearest whole, halves up (a >= 0, b > 0).
qint64 roundedDiv(qint64 a, qint64 b) {
    // Adding b before dividing by 2b rounds halves up. For example, 7/2 = 3.5 gives (14 + 2) / 4 =
    // 4.
    return (2 * a + b) / (2 * b);
}

qint64 overlap(qint64 a, qint64 b, qint64 lo, qint64 hi) {
    return std::max<qint64>(0, std::min(b, hi) - std::max(a, lo));
}

struct Time {
    int clock = 0;     // minutes on the clock
    int converted = 0; // night at the reduced hour when asked for, rounded
    int night = 0;     // its night part, converted likewise, rounded
};

// The time of the pairs (m0-m1, m2-m3...; an odd last mark is left out).
// With `extension`, every minute after a 05:00 that a pair spans is night
// time too (TST Súmula 60 II).
Time timeOf(const QList<int>& marks, bool reduced, bool extension) {
    qint64 clock = 0, night = 0;
    // The first 05:00 that any pair strictly contains, or -1 when none does. The search stops at
    // the first pair that spans one, so a pair starting or ending exactly at 05:00 does not
    // extend.
    qint64 extendedFrom = -1;
    if (extension)
        for (qsizetype i = 0; i + 1 < marks.size() && extendedFrom < 0; i += 2)
            for (int k = 0; k < kNightWindows; ++k) {
                const qint64 morning = qint64(k) * kDay + kNightEnd;
                if (marks[i] < morning && morning < marks[i + 1]) {
                    extendedFrom = morning;
                    break;
                }
            }
    for (qsizetype i = 0; i + 1 < marks.size(); i += 2) {
        const qint64 a = marks[i], b = marks[i + 1];
        clock += b - a;
        for (int k = 0; k < kNightWindows; ++k) {
            const qint64 lo = qint64(k) * kDay + kNightStart - kDay;
            const qint64 hi = qint64(k) * kDay + kNightEnd;
            // Windows are cut at extendedFrom so that later minutes are counted once, by the next
            // line. For example, a pair 1320..1800 with the extension gives 420 minutes from
            // window 1 plus 60 after 1740, so 480.
            night += overlap(a, b, lo, extendedFrom >= 0 ? std::min(hi, extendedFrom) : hi);
        }
        if (extendedFrom >= 0)
            night += overlap(a, b, extendedFrom, std::numeric_limits<qint64>::max());
    }
    Time t;
    t.clock = int(clock);
    if (reduced) {
        // 60 / 52.5 = 8 / 7: the night minutes count 8/7 each.
        t.converted = int(roundedDiv(7 * clock + night, 7));
        t.night = int(roundedDiv(8 * night, 7));
    } else {
        t.converted = int(clock);
        t.night = int(night);
    }
    return t;
}

void splitByBands(int minutes, const Bands& bands, QMap<int, int>& extras) {
    for (const Band& b : bands) {
        if (minutes <= 0)
            break;
        // Bands are filled in order, each up to its size, and a kRestBand takes all that is left.
        // For example, {50: 120, 100: rest} with 150 minutes gives 120 at 50 and 30 at 100.
        // Minutes past the last band, when none is a rest band, go to no rate.
        const int take = b.minutes == kRestBand ? minutes : std::min(minutes, b.minutes);
        extras[b.percent] += take;
        minutes -= take;
    }
}

// The hour bank period (its first day) of `day`, periods of `months`
// counted from `validFrom`.
QDate bankPeriodStart(const QDate& validFrom, int months, const QDate& day) {
    // The calendar month difference is only a first guess at the period index. The loops correct
    // it because the day of the month matters and addMonths clamps month ends. For example, from
    // 15 Jan with 6 months, 10 Jul gives 6 / 6 = 1, but 15 Jul > 10 Jul, so k = 0 and the result
    // is 15 Jan. A day before validFrom gets validFrom.
    const int elapsed = (day.year() - validFrom.year()) * 12 + day.month() - validFrom.month();
    int k = std::max(0, elapsed / months);
    while (k > 0 && validFrom.addMonths(k * months) > day)
        --k;
    while (validFrom.addMonths((k + 1) * months) <= day)
        ++k;
    return validFrom.addMonths(k * months);
}

// Null when there is no assignment or its code names no loaded schedule. The pointer points into
// input.schedules.
const Schedule* scheduleOf(const EmployeeInput& input, const Assignment* a) {
    if (!a)
        return nullptr;
    auto it = input.schedules.constFind(a->codigo);
    return it == input.schedules.constEnd() ? nullptr : &*it;
}

QString figure(int minutes) {
    return QString::number(minutes);
}

// The clock minutes of [a, b) that the scheduled pairs hold and the worked
// pairs leave empty: the absent part of a span. Pairs of one list never
// overlap each other.
int missingIn(qint64 a, qint64 b, const QList<int>& planned, const QList<int>& marks) {
    // For example, planned 480..720 and 780..1020, span 600..900 and marks 480..650: the first
    // pair gives 120 - 50 = 70, the second gives 120, so the result is 190.
    qint64 missing = 0;
    for (qsizetype i = 0; i + 1 < planned.size(); i += 2) {
        const qint64 lo = std::max<qint64>(a, planned[i]);
        const qint64 hi = std::min<qint64>(b, planned[i + 1]);
        if (lo >= hi)
            continue;
        missing += hi - lo;
        for (qsizetype k = 0; k + 1 < marks.size(); k += 2)
            missing -= overlap(marks[k], marks[k + 1], lo, hi);
    }
    return int(std::max<qint64>(0, missing));
}

// Applies the day's justifications to its figures (a scheduled workday) and
// tells whether the day still costs the week its paid rest.
//
// A whole-day "abono" turns what is missing (falta, atraso, a debit of the
// hour bank) into abono; one whose code takes from the hour bank debits the
// bank instead, when the schedule keeps one. A span "abono" does the same
// with the part of the schedule it covers that was not worked. "falta"
// codes change nothing and name the absence they cover. The day loses the
// rest when a code on it says so, or when an absence is left that no code
// excusing the rest names.
bool applyJustifications(DayFigures& f, const QList<const Justification*>& js,
                         const QHash<QString, JustificationCode>& codes, const QList<int>& planned,
                         const QList<int>& marks, bool workday) {
    bool losesRest = false;
    bool restExcused = false;
    QStringList names;
    for (const Justification* j : js) {
        // Found always, because calculatePeriod drops justifications whose code is not in the
        // codes.
        const JustificationCode& c = *codes.constFind(j->codigo);
        if (!names.contains(c.codigo))
            names << c.codigo;
        // The entry is made before the workday check, so rest days and holidays list the code with
        // 0 as well.
        int& justified = f.justificado[c.codigo];
        if (!workday)
            continue;
        losesRest = losesRest || c.perdeDsr;
        // Only a whole-day justification of a code that keeps the rest excuses an absence that is
        // left; a span never does.
        if (!c.perdeDsr && j->wholeDays())
            restExcused = true;
        // What the justification reaches: all that is missing, or the part
        // of it inside the span.
        int reach = std::numeric_limits<int>::max();
        if (!j->wholeDays()) {
            qint64 a = *j->spanFrom, b = *j->spanTo;
            // A span ending at or before its start crosses midnight. For example, 22:00 to 02:00
            // becomes 1320..1560.
            if (b <= a)
                b += kDay;
            reach = missingIn(a, b, planned, marks);
        }
        // The reach is used in order: falta first, then atraso, then a bank debit. For example, a
        // reach of 190 with falta 0, atraso 60 and banco 0 takes 60 from atraso.
        const int fromFalta = std::min(f.falta, reach);
        reach -= fromFalta;
        const int fromAtraso = std::min(f.atraso, reach);
        reach -= fromAtraso;
        const int fromBank = f.banco < 0 ? std::min(-f.banco, reach) : 0;
        // A "falta" code leaves falta and atraso in place, so the day can still lose the rest at
        // the return below.
        if (c.efeito == JustificationEffect::Falta) {
            justified += fromFalta + fromAtraso;
            continue;
        }
        f.falta -= fromFalta;
        f.atraso -= fromAtraso;
        // With a bank code and a bank-keeping schedule, the covered falta and atraso become a bank
        // debit. Otherwise a covered debit is cancelled, and everything goes to abono.
        if (c.bancoHoras && f.hourBank) {
            // Already a debit of the bank: it stays one.
            f.banco -= fromFalta + fromAtraso;
            justified += fromFalta + fromAtraso + fromBank;
        } else {
            f.banco += fromBank;
            f.abono += fromFalta + fromAtraso + fromBank;
            justified += fromFalta + fromAtraso + fromBank;
        }
    }
    f.justificativa = names.join(QLatin1Char(','));
    // A day that is not a workday never loses the rest here. The falta checked is what is left
    // after the abonos.
    return workday && (losesRest || (f.falta > 0 && !restExcused));
}

} // namespace

// The order is fixed by these checks. csvTotalsLine also calls it with a single flag to get that
// flag's name.
QString flagsText(unsigned flags) {
    QStringList names;
    if (flags & kImpar)
        names << QStringLiteral("IMPAR");
    if (flags & kInterjornada)
        names << QStringLiteral("INTERJORNADA");
    if (flags & kIntrajornada)
        names << QStringLiteral("INTRAJORNADA");
    if (flags & kSemHorario)
        names << QStringLiteral("SEM_HORARIO");
    if (flags & kDsrPerdido)
        names << QStringLiteral("DSR_PERDIDO");
    return names.join(QLatin1Char(','));
}

int scheduledMinutes(const Schedule& schedule, const DayPairs& pairs) {
    // Uses the same timeOf as previsto in calculatePeriod, so both give the same value for the
    // same pairs.
    return timeOf(dayMarks(pairs), schedule.reducedNight, schedule.nightExtension).converted;
}

// The assignment and schedule in force on `from` decide; with no schedule or no hour bank the
// result is `from`.
QDate bankStart(const EmployeeInput& input, const QDate& from) {
    const Assignment* a = assignmentOn(input.history, from);
    const Schedule* s = scheduleOf(input, a);
    if (!s || s->hourBankMonths <= 0)
        return from;
    return bankPeriodStart(a->validFrom, s->hourBankMonths, from);
}

QDate calculationStart(const EmployeeInput& input, const QDate& from) {
    // dayOfWeek runs from Monday = 1 to Sunday = 7, so a Wednesday (3) steps back 2 days. The
    // extra day before is the one that claims punches and starts the rest between shifts.
    const QDate monday = from.addDays(1 - from.dayOfWeek());
    return std::min(bankStart(input, from), monday).addDays(-1);
}

QList<DayFigures> calculatePeriod(const EmployeeInput& input, const QDate& from, const QDate& to) {
    QList<DayFigures> result;
    if (!from.isValid() || !to.isValid() || from > to)
        return result;
    // One day before the first is worked out too and not given: it claims
    // the first date's punches of a shift over midnight, and its last punch
    // starts the rest between shifts.
    const QDate start = calculationStart(input, from);

    // Punches with an invalid date or a minute outside 0..1439 are dropped. Each date's minutes
    // are sorted and made unique.
    QHash<qint64, QList<int>> byDate;
    for (const auto& [date, minute] : input.punches)
        if (date.isValid() && minute >= 0 && minute < kDay)
            byDate[date.toJulianDay()] << minute;
    for (QList<int>& list : byDate) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }

    // The justifications of each day calculated, in the order given.
    QHash<qint64, QList<const Justification*>> justified;
    for (const Justification& j : input.justifications) {
        // Skipping unknown codes here keeps the lookup in applyJustifications valid.
        if (!input.justificationCodes.contains(j.codigo) || !j.from.isValid())
            continue;
        // Without a valid end date, a justification covers its first day only. Its end is clamped
        // at `to` and its start at `start`.
        const QDate last = j.to.isValid() ? std::min(j.to, to) : j.from;
        for (QDate d = std::max(j.from, start); d <= last; d = d.addDays(1))
            justified[d.toJulianDay()] << &j;
    }
    bool weekLosesRest = false; // a day of this Monday-Sunday week costs its rest

    // Today's punches up to this minute belong to the previous day and are skipped below; -1 means
    // none are claimed.
    int claimedUpTo = -1; // minutes of this date the previous day took
    // An absolute minute, Julian day * kDay + minute, so gaps across dates subtract directly.
    qint64 lastPunch = std::numeric_limits<qint64>::min();
    bool haveLastPunch = false;
    QDate bankPeriod; // period of the running saldo; invalid when none
    QString bankCode;
    int saldo = 0;
    result.reserve(from.daysTo(to) + 1);

    for (QDate d = start; d <= to; d = d.addDays(1)) {
        const qint64 base = d.toJulianDay() * kDay;
        const Assignment* a = assignmentOn(input.history, d);
        const Schedule* s = scheduleOf(input, a);
        const DayPairs& pairs = s ? s->pairsOn(d, a->validFrom, a->position) : DayPairs();
        const QList<int> planned = dayMarks(pairs);
        const bool holiday = input.holidays.contains(d);

        DayFigures f;
        f.data = d;
        // A holiday comes first. A day with a schedule but no pairs is a rest day. A day without a
        // schedule is a Workday that carries kSemHorario and gets no schedule figures below.
        f.kind = holiday                  ? DayKind::Holiday
                 : (s && pairs.isEmpty()) ? DayKind::RestDay
                                          : DayKind::Workday;
        f.plannedWork = !pairs.isEmpty();
        if (s)
            f.codigo = s->codigo;
        else
            f.flags |= kSemHorario;

        QList<int> punched;
        for (int m : byDate.value(d.toJulianDay()))
            if (m > claimedUpTo)
                punched << m;
        claimedUpTo = -1;
        if (!planned.isEmpty() && planned.last() >= kDay) {
            // For example, a scheduled end at 1560 (02:00 next day) gives a reach of min(120 +
            // 240, 1439) = 360. The next date's punches up to 06:00 join this day as m + 1440.
            const int reach = std::min(planned.last() - kDay + kNextDayReach, kDay - 1);
            for (int m : byDate.value(d.toJulianDay() + 1))
                if (m <= reach)
                    punched << m + kDay;
            claimedUpTo = reach;
            f.nextDayReach = reach;
        }

        if (!punched.isEmpty()) {
            // Measured from the last punch of the latest earlier day that had punches. For
            // example, 23:00 to 08:00 is 540 < 660, so the day is flagged.
            if (haveLastPunch && base + punched.first() - lastPunch < kInterjornadaMinutes)
                f.flags |= kInterjornada;
            lastPunch = base + punched.last();
            haveLastPunch = true;
        }

        QList<int> marks = punched;
        QList<bool> preassigned(marks.size(), false);
        // For example, planned 480, 720, 780, 1020 with punches 470 and 1030 become 470, 720, 780,
        // 1030, where 720 and 780 are pre-assigned.
        if (s && s->preassignedBreak && marks.size() == 2 && planned.size() >= 4 &&
            marks[0] < planned[1] && marks[1] > planned[planned.size() - 2]) {
            marks = {marks[0]};
            preassigned = {false};
            for (qsizetype i = 1; i + 1 < planned.size(); ++i) {
                marks << planned[i];
                preassigned << true;
            }
            marks << punched[1];
            preassigned << false;
        }
        for (qsizetype i = 0; i < marks.size(); ++i)
            f.marks << DayMark{marks[i], preassigned[i]};
        if (marks.size() % 2)
            f.flags |= kImpar;

        // Without a schedule, the default Schedule's reducedNight rule applies.
        const bool reduced = s ? s->reducedNight : Schedule().reducedNight;
        const bool extension = s && s->nightExtension;
        const Time worked = timeOf(marks, reduced, extension);
        f.trabalhado = worked.converted;
        f.noturno = worked.night;

        int longestBreak = 0;
        // Breaks lie between pairs (marks[i - 1]..marks[i] for even i). With one pair the break is
        // 0, so any day over 4 clock hours is flagged.
        for (qsizetype i = 2; i + 1 < marks.size(); i += 2)
            longestBreak = std::max(longestBreak, marks[i] - marks[i - 1]);
        if ((worked.clock > kLongWork && longestBreak < kLongBreak) ||
            (worked.clock > kShortWork && longestBreak < kShortBreak))
            f.flags |= kIntrajornada;

        if (s) {
            f.hourBank = s->hourBankMonths > 0;
            if (f.kind == DayKind::Workday) {
                for (int m : planned)
                    f.scheduled << DayMark{m, false};
                f.previsto = timeOf(planned, reduced, extension).converted;
                // Without marks the whole previsto is falta. A single odd punch is not falta: it
                // leaves trabalhado 0 and a balance of -previsto.
                if (marks.isEmpty()) {
                    f.falta = f.previsto;
                } else {
                    int balance = f.trabalhado - f.previsto;
                    // For example, deviations of 5 and 3 minutes with a mark tolerance of 10 and a
                    // day tolerance of 10: the sum of 8 is within, so the balance is 0.
                    if (marks.size() == planned.size()) {
                        int sum = 0;
                        bool eachWithin = true;
                        for (qsizetype i = 0; i < marks.size(); ++i) {
                            const int deviation = std::abs(marks[i] - planned[i]);
                            eachWithin = eachWithin && deviation <= s->markTolerance;
                            sum += deviation;
                        }
                        if (eachWithin && sum <= s->dayTolerance)
                            balance = 0;
                    } else if (std::abs(balance) <= s->dayTolerance) {
                        balance = 0;
                    }
                    // With the hour bank the balance of either sign goes to banco. Otherwise a
                    // positive balance becomes extras and a negative one becomes atraso.
                    if (f.hourBank)
                        f.banco = balance;
                    else if (balance > 0)
                        splitByBands(balance, s->workdayBands, f.extras);
                    else
                        f.atraso = -balance;
                }
            } else {
                // Rest days and holidays use their own bands for all the time worked.
                splitByBands(f.trabalhado, s->bandsFor(f.kind), f.extras);
            }
        }

        // The week's paid rest: weekly schedules only (a scale's rest days
        // are not the weekly rest of Lei 605/49).
        if (d.dayOfWeek() == Qt::Monday)
            weekLosesRest = false;
        const bool weeklyWorkday =
            s && s->kind == ScheduleKind::Weekly && f.kind == DayKind::Workday;
        const QList<const Justification*> dayJustifications = justified.value(d.toJulianDay());
        // Justifications are applied on any day so their codes are listed. Their verdict counts
        // for the week only on a weekly workday. Without any, a weekly workday's falta loses the
        // rest.
        if (!dayJustifications.isEmpty()) {
            if (applyJustifications(f, dayJustifications, input.justificationCodes, planned, marks,
                                    s && f.kind == DayKind::Workday) &&
                weeklyWorkday)
                weekLosesRest = true;
        } else if (weeklyWorkday && f.falta > 0) {
            weekLosesRest = true;
        }
        // The lost rest is shown only on the week's Sunday.
        if (d.dayOfWeek() == Qt::Sunday && weekLosesRest)
            f.flags |= kDsrPerdido;

        if (f.hourBank) {
            const QDate period = bankPeriodStart(a->validFrom, s->hourBankMonths, d);
            // The running saldo starts again when the period or the schedule code changes. A day
            // without the hour bank also clears it.
            if (period != bankPeriod || s->codigo != bankCode)
                saldo = 0;
            bankPeriod = period;
            bankCode = s->codigo;
            saldo += f.banco;
            f.saldo = saldo;
        } else {
            bankPeriod = QDate();
            saldo = 0;
        }

        // Earlier days are calculated only for the state they carry.
        if (d >= from)
            result << std::move(f);
    }
    return result;
}

// saldo is the last day's. A code counts a day in diasJustificados even when its minutes are 0.
DayTotals totalsOf(const QList<DayFigures>& days) {
    DayTotals t;
    for (const DayFigures& d : days) {
        t.previsto += d.previsto;
        t.trabalhado += d.trabalhado;
        t.noturno += d.noturno;
        t.atraso += d.atraso;
        t.falta += d.falta;
        t.abono += d.abono;
        t.banco += d.banco;
        if (d.dsrPerdido())
            ++t.dsrPerdidos;
        for (auto it = d.justificado.constBegin(); it != d.justificado.constEnd(); ++it) {
            t.justificado[it.key()] += it.value();
            ++t.diasJustificados[it.key()];
        }
        for (auto it = d.extras.constBegin(); it != d.extras.constEnd(); ++it)
            t.extras[it.key()] += it.value();
        for (unsigned flag : {kImpar, kInterjornada, kIntrajornada, kSemHorario, kDsrPerdido})
            if (d.flags & flag)
                ++t.flagDays[flag];
        t.saldo = d.saldo;
        ++t.dias;
    }
    return t;
}

// The dates are checked before any query runs.
void calculateHours(db::Database& db, const HoursJob& job,
                    const std::function<void(const EmployeeHours&)>& each) {
    if (!job.from.isValid() || !job.to.isValid())
        throw ScheduleError(QStringLiteral("Período inválido: informe as datas como DD/MM/AAAA."));
    if (job.from > job.to)
        throw ScheduleError(
            QStringLiteral("Período inválido: a data inicial é posterior à data final."));

    QList<std::pair<QString, QString>> employees;
    {
        QString sql = QStringLiteral("select matricula, nome from funciona");
        QVariantList params;
        // A matricula filter takes precedence over the company filter.
        if (!job.matricula.isEmpty()) {
            sql += QStringLiteral(" where matricula = ?");
            params << job.matricula;
        } else if (job.company) {
            sql += QStringLiteral(" where empresa = ?");
            params << *job.company;
        }
        sql += QStringLiteral(" order by matricula");
        QSqlQuery q = db.exec(sql, params);
        while (q.next())
            employees.append({q.value(0).toString(), q.value(1).toString()});
        if (q.lastError().isValid())
            db.raise(q.lastError());
    }
    // Only a single-employee job fails for a missing employee; a company with no employees yields
    // none.
    if (!job.matricula.isEmpty() && employees.isEmpty())
        throw ScheduleError(
            QStringLiteral("Colaborador \"%1\" não cadastrado.").arg(job.matricula));

    QHash<QString, Schedule> schedules;
    for (Schedule& s : loadSchedules(db))
        schedules.insert(s.codigo, std::move(s));
    QHash<QString, QList<Assignment>> histories;
    for (Assignment& a : loadAssignments(db, job.matricula))
        histories[a.matricula] << std::move(a);
    // An hour bank period in force on the first day may have begun up to its
    // longest length before it.
    QSet<QDate> holidays;
    {
        QSqlQuery q =
            db.exec(QStringLiteral("select dia from feriados where dia between ? and ?"),
                    {job.from.addMonths(-kMaxHourBankMonths).addDays(-1), job.to.addDays(1)});
        while (q.next())
            holidays.insert(q.value(0).toDate());
        if (q.lastError().isValid())
            db.raise(q.lastError());
    }

    // Justifications from as far back as any employee's calculation starts.
    const QHash<QString, JustificationCode> codes = justificationCodesByCode(db);
    QHash<QString, QList<Justification>> justifications;
    // Without codes, calculatePeriod would drop every justification anyway, so none are loaded.
    // The extra eight days reach past the day before from's Monday.
    if (!codes.isEmpty())
        for (Justification& j : loadJustifications(
                 db, job.matricula, job.from.addMonths(-kMaxHourBankMonths).addDays(-8), job.to))
            justifications[j.matricula] << std::move(j);

    int done = 0;
    for (const auto& [matricula, nome] : employees) {
        EmployeeInput input;
        input.history = histories.value(matricula);
        // Qt containers are implicitly shared, so these per-employee assignments do not copy the
        // data.
        input.schedules = schedules;
        input.holidays = holidays;
        input.justifications = justifications.value(matricula);
        input.justificationCodes = codes;
        // Punches run to the day after `to` so that a shift over midnight can claim them.
        punches::readEmployeePunches(db, matricula, calculationStart(input, job.from),
                                     job.to.addDays(1),
                                     [&](const QDate& day, const QVariant& time) {
                                         input.punches.append({day, punches::punchMinute(time)});
                                     });
        EmployeeHours e;
        e.matricula = matricula;
        e.nome = nome;
        e.days = calculatePeriod(input, job.from, job.to);
        e.totals = totalsOf(e.days);
        each(e);
        if (job.progress)
            job.progress(++done, int(employees.size()));
    }
}

// rates is taken by value and extended with every overtime key of the days before sorting.
QList<int> ratesInUse(const QList<DayFigures>& days, QList<int> rates) {
    for (const DayFigures& d : days)
        for (auto it = d.extras.constBegin(); it != d.extras.constEnd(); ++it)
            if (!rates.contains(it.key()))
                rates << it.key();
    std::sort(rates.begin(), rates.end());
    return rates;
}

// For example, -90 gives "-01:30". The width of 2 pads but never cuts, so 7385 gives "123:05".
QString formatMinutes(int minutes) {
    const int m = std::abs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// The column order must match csvLine and csvTotalsLine.
QString csvHeader(const QList<int>& rates) {
    QStringList cols{QStringLiteral("matricula"), QStringLiteral("data"),
                     QStringLiteral("previsto"), QStringLiteral("trabalhado"),
                     QStringLiteral("noturno")};
    for (int r : rates)
        cols << QStringLiteral("extra%1").arg(r);
    cols << QStringLiteral("atraso") << QStringLiteral("falta") << QStringLiteral("abono")
         << QStringLiteral("banco") << QStringLiteral("saldo") << QStringLiteral("ocorrencias")
         << QStringLiteral("justificativa");
    return cols.join(QLatin1Char(';'));
}

QString csvTotalsHeader(const QList<int>& rates) {
    return csvHeader(rates) + QStringLiteral(";dsr_perdidos");
}

QString csvLine(const QString& matricula, const DayFigures& day, const QList<int>& rates) {
    QStringList cols{matricula, day.data.toString(QStringLiteral("dd/MM/yyyy")),
                     figure(day.previsto), figure(day.trabalhado), figure(day.noturno)};
    for (int r : rates)
        cols << figure(day.extras.value(r));
    cols << figure(day.atraso) << figure(day.falta) << figure(day.abono) << figure(day.banco)
         << figure(day.saldo) << flagsText(day.flags) << day.justificativa;
    return cols.join(QLatin1Char(';'));
}

// Each key of flagDays is one flag, so flagsText gives just its name for the counts.
QString csvTotalsLine(const QString& matricula, const DayTotals& totals, const QList<int>& rates) {
    QStringList cols{matricula, QString(), figure(totals.previsto), figure(totals.trabalhado),
                     figure(totals.noturno)};
    for (int r : rates)
        cols << figure(totals.extras.value(r));
    QStringList counts;
    for (auto it = totals.flagDays.constBegin(); it != totals.flagDays.constEnd(); ++it)
        counts << QStringLiteral("%1=%2").arg(flagsText(it.key())).arg(it.value());
    QStringList justified;
    for (auto it = totals.justificado.constBegin(); it != totals.justificado.constEnd(); ++it)
        justified << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    cols << figure(totals.atraso) << figure(totals.falta) << figure(totals.abono)
         << figure(totals.banco) << figure(totals.saldo) << counts.join(QLatin1Char(','))
         << justified.join(QLatin1Char(',')) << figure(totals.dsrPerdidos);
    return cols.join(QLatin1Char(';'));
}

} // namespace keldo::worktime

/*
 * Parses, formats, validates and stores work schedules and the assignments that tie them to
 * employees. A schedule is either weekly (seven days) or a cycle of positions. Both keep their
 * days in one text column: pairs "HH:MM-HH:MM" separated by spaces, "-" for rest, days joined by
 * "|". Overtime bands are stored as "MIN:PCT,...,*:PCT". saveSchedule validates and formats that
 * text, and scheduleFrom parses it back. Assignments are keyed by matricula and validity date;
 * assignmentOn picks the one in force from a history sorted the way loadAssignments returns it.
 */
#include "schedule.h"

#include "db/database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace keldo::worktime {

namespace {

// Minutes in a day: used to wrap clock values and to push marks past midnight.
constexpr int kDayMinutes = 24 * 60;
constexpr int kMinPercent = 50; // CLT art. 59 §1
constexpr int kMaxPercent = 999;
// Values of the tipo column. On reading, anything other than kCycleType is taken as weekly.
const QString kWeeklyType = QStringLiteral("S");
const QString kCycleType = QStringLiteral("C");
const QString kRestText = QStringLiteral("-");

// Every refusal in this file is a ScheduleError thrown from here. [[noreturn]] lets callers skip a
// return after it.
[[noreturn]] void refuse(const QString& text) {
    throw ScheduleError(text);
}

// Checks the pair count, then the span from the first to the last mark as dayMarks lays them out.
// Overlapping pairs are pushed a day forward, so they show up as a span over 24 hours. Example:
// "08:00-12:00 11:00-13:00" puts the second entry at 660+1440=2100 and its exit at 2220; the span
// 2220-480=1740 exceeds 1440, so the day is refused.
void validateDay(const DayPairs& pairs, const QString& where) {
    if (pairs.size() > kMaxPairs)
        refuse(QStringLiteral("%1: no máximo %2 pares de entrada e saída por dia.")
                   .arg(where)
                   .arg(kMaxPairs));
    const QList<int> marks = dayMarks(pairs);
    if (!marks.isEmpty() && marks.last() - marks.first() > kDayMinutes)
        refuse(QStringLiteral("%1: os pares se sobrepõem ou passam de 24 horas.").arg(where));
}

// The last band must be kRestBand. Every earlier band must have positive minutes, and every
// percent must be within 50..999. The last band is kept out of the minutes check because it is the
// "*" band.
void validateBands(const Bands& bands, const QString& which) {
    if (bands.isEmpty() || bands.last().minutes != kRestBand)
        refuse(QStringLiteral("Faixas de hora extra (%1): a última deve ser \"*:PERCENTUAL\".")
                   .arg(which));
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        if (i + 1 < bands.size() && b.minutes <= 0)
            refuse(QStringLiteral("Faixas de hora extra (%1): só a última pode ser \"*\" e os "
                                  "minutos devem ser maiores que zero.")
                       .arg(which));
        if (b.percent < kMinPercent || b.percent > kMaxPercent)
            refuse(QStringLiteral("Faixas de hora extra (%1): percentual %2 fora de %3 a %4.")
                       .arg(which)
                       .arg(b.percent)
                       .arg(kMinPercent)
                       .arg(kMaxPercent));
    }
}

bool hasWork(const QList<DayPairs>& days) {
    for (const DayPairs& d : days)
        if (!d.isEmpty())
            return true;
    return false;
}

// Index 0 is Monday, matching dayOfWeek()-1 as pairsOn uses it. The names only appear in refusal
// messages.
QString weekdayName(int index) {
    static const char* const kNames[7] = {"segunda", "terça",  "quarta", "quinta",
                                          "sexta",   "sábado", "domingo"};
    return QString::fromUtf8(kNames[index]);
}

// The column indexes follow selectSchedules' order, so a change to one needs the same change in
// the other. Parse errors on a stored text propagate out of loadSchedule and loadSchedules as
// ScheduleError.
Schedule scheduleFrom(const QSqlQuery& q) {
    Schedule s;
    s.codigo = q.value(0).toString();
    s.descricao = q.value(1).toString();
    s.kind = q.value(2).toString() == kCycleType ? ScheduleKind::Cycle : ScheduleKind::Weekly;
    // Stored by saveSchedule after validation; a row typed by hand that no
    // longer parses is reported by the parser's own message.
    const QList<DayPairs> days = parseCycle(q.value(3).toString());
    if (s.kind == ScheduleKind::Cycle) {
        s.cycle = days;
    } else {
        // A weekly text with more than seven days has the extra ones ignored; missing days keep
        // their default, empty pairs.
        for (int i = 0; i < 7 && i < days.size(); ++i)
            s.week[size_t(i)] = days[i];
    }
    s.markTolerance = q.value(4).toInt();
    s.dayTolerance = q.value(5).toInt();
    // The flags are stored as integers (saveSchedule writes 0 or 1); any nonzero value reads as
    // true.
    s.reducedNight = q.value(6).toInt() != 0;
    s.nightExtension = q.value(7).toInt() != 0;
    s.preassignedBreak = q.value(8).toInt() != 0;
    s.workdayBands = parseBands(q.value(9).toString());
    s.restBands = parseBands(q.value(10).toString());
    s.holidayBands = parseBands(q.value(11).toString());
    s.hourBankMonths = q.value(12).toInt();
    return s;
}

// The shared column list; callers append their own where or order by.
QString selectSchedules() {
    return QStringLiteral("select codigo, descricao, tipo, dias, tol_marcacao, tol_dia, "
                          "noturno_reduzido, prorrogacao_noturna, intervalo_preassinalado, "
                          "faixas_util, faixas_descanso, faixas_feriado, banco_meses from %1")
        .arg(QString::fromLatin1(kScheduleTable));
}

// Used after next() returns false, to tell the end of the rows from a failed query.
void raiseIfFailed(db::Database& db, const QSqlQuery& q) {
    if (q.lastError().isValid())
        db.raise(q.lastError());
}

// Runs `work` in one write transaction: its own, or the caller's when one
// is open (the caller then commits or rolls back the whole).
template <typename Work> void inTransaction(db::Database& db, Work&& work) {
    if (db.inTransaction()) {
        work();
        return;
    }
    db.begin();
    try {
        work();
        db.commit();
    } catch (...) {
        // The rollback comes before the rethrow, so the caller gets the original error with
        // nothing half written.
        db.rollback();
        throw;
    }
}

} // namespace

// Holiday leaves the switch and reaches the final return. That return also covers any value
// outside the enum.
const Bands& Schedule::bandsFor(DayKind k) const {
    switch (k) {
    case DayKind::Workday:
        return workdayBands;
    case DayKind::RestDay:
        return restBands;
    case DayKind::Holiday:
        break;
    }
    return holidayBands;
}

// Weekly schedules use the day's weekday. Cycles count days from validFrom, starting at the
// assigned position, modulo the cycle length. The second modulo keeps days before validFrom
// non-negative. Example: a cycle of 4 at position 2 gives (1+5)%4=2 five days on (the third day),
// and ((1-3)%4+4)%4=2 three days before. Invalid input returns a reference to a static empty day.
const DayPairs& Schedule::pairsOn(const QDate& day, const QDate& validFrom, int position) const {
    static const DayPairs kNone;
    if (kind == ScheduleKind::Weekly)
        return day.isValid() ? week[size_t(day.dayOfWeek() - 1)] : kNone;
    if (cycle.isEmpty() || !day.isValid() || !validFrom.isValid())
        return kNone;
    const qint64 n = cycle.size();
    const qint64 index = ((position - 1 + validFrom.daysTo(day)) % n + n) % n;
    return cycle[index];
}

// Accepts "H:MM" or "HH:MM" with hours 0..23 and minutes 0..59. "7:05" gives 425; "24:00" and
// "7:5" give nullopt.
std::optional<int> parseClock(const QString& text) {
    static const QRegularExpression kClock(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = kClock.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt();
    if (h > 23 || min > 59)
        return std::nullopt;
    return h * 60 + min;
}

QString formatClock(int minutes) {
    // Wraps any value into one day. 1500 gives 60 ("01:00"), and -30 gives 1410 ("23:30").
    minutes = ((minutes % kDayMinutes) + kDayMinutes) % kDayMinutes;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Blank text or "-" is a rest day. Otherwise each space-separated piece must hold exactly one '-'
// between two valid clocks. The whole day is then checked, with the text quoted in any message.
DayPairs parsePairs(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t == kRestText)
        return {};
    DayPairs pairs;
    for (const QString& piece : t.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList ends = piece.split(QLatin1Char('-'));
        std::optional<int> entry, exit;
        if (ends.size() == 2) {
            entry = parseClock(ends[0]);
            exit = parseClock(ends[1]);
        }
        if (!entry || !exit)
            refuse(QStringLiteral("Par de horário inválido: \"%1\" (use HH:MM-HH:MM).").arg(piece));
        pairs << TimePair{*entry, *exit};
    }
    validateDay(pairs, QStringLiteral("\"%1\"").arg(t));
    return pairs;
}

QString formatPairs(const DayPairs& pairs) {
    if (pairs.isEmpty())
        return kRestText;
    QStringList pieces;
    for (const TimePair& p : pairs)
        pieces << formatClock(p.entry) + QLatin1Char('-') + formatClock(p.exit);
    return pieces.join(QLatin1Char(' '));
}

// A text without '|' is a one-day cycle. Weekly schedules use the same format with seven parts. A
// blank part is refused rather than read as rest, so rest must be written as "-".
QList<DayPairs> parseCycle(const QString& text) {
    if (text.trimmed().isEmpty())
        refuse(QStringLiteral("Escala vazia: informe um dia por posição, \"PARES|PARES|-|...\"."));
    const QStringList days = text.split(QLatin1Char('|'));
    if (days.size() > kMaxCycleDays)
        refuse(QStringLiteral("A escala tem mais de %1 dias.").arg(kMaxCycleDays));
    QList<DayPairs> result;
    for (const QString& d : days) {
        if (d.trimmed().isEmpty())
            refuse(QStringLiteral("Escala com um dia vazio: use \"-\" para um dia de folga."));
        result << parsePairs(d);
    }
    return result;
}

QString formatCycle(const QList<DayPairs>& days) {
    QStringList pieces;
    for (const DayPairs& d : days)
        pieces << formatPairs(d);
    return pieces.join(QLatin1Char('|'));
}

// Pieces are split on commas and trimmed, "*" becomes kRestBand, and the list is then checked as a
// whole with the text named in messages.
Bands parseBands(const QString& text) {
    Bands bands;
    const QString t = text.trimmed();
    if (t.isEmpty())
        refuse(QStringLiteral("Faixas de hora extra vazias: use \"MIN:PCT,*:PCT\"."));
    static const QRegularExpression kBand(QStringLiteral("^(\\*|\\d{1,5}):(\\d{1,3})$"));
    for (const QString& raw : t.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        const QRegularExpressionMatch m = kBand.match(piece);
        if (!m.hasMatch())
            refuse(QStringLiteral("Faixa de hora extra inválida: \"%1\" (use MIN:PCT ou *:PCT).")
                       .arg(piece));
        bands << Band{m.captured(1) == QLatin1String("*") ? kRestBand : m.captured(1).toInt(),
                      m.captured(2).toInt()};
    }
    validateBands(bands, t);
    return bands;
}

// Writes the form parseBands reads, so a validated list reads back to the same bands.
QString formatBands(const Bands& bands) {
    QStringList pieces;
    for (const Band& b : bands)
        pieces << (b.minutes == kRestBand ? QStringLiteral("*") : QString::number(b.minutes)) +
                      QLatin1Char(':') + QString::number(b.percent);
    return pieces.join(QLatin1Char(','));
}

// Turns clock pairs into increasing minutes from the first entry's day. An entry earlier than the
// previous exit moves a day forward, and an exit not after its entry moves forward until it is.
// Example: "22:00-02:00 03:00-06:00" gives marks 1320, 1560, 1620, 1800. An exit equal to its
// entry, "08:00-08:00", counts a full 1440 minutes.
QList<int> dayMarks(const DayPairs& pairs) {
    QList<int> marks;
    int offset = 0, previous = -1;
    for (const TimePair& p : pairs) {
        int entry = offset + p.entry;
        while (entry < previous)
            entry += kDayMinutes;
        int exit = entry - p.entry + p.exit;
        while (exit <= entry)
            exit += kDayMinutes;
        offset = exit - p.exit;
        marks << entry << exit;
        previous = exit;
    }
    return marks;
}

// Sums exit minus entry over the marks. For the example above: 240+180=420 minutes.
int clockMinutes(const DayPairs& pairs) {
    const QList<int> marks = dayMarks(pairs);
    int total = 0;
    for (qsizetype i = 0; i + 1 < marks.size(); i += 2)
        total += marks[i + 1] - marks[i];
    return total;
}

// The code is checked for blankness after trimming, but its length is checked as stored. A weekly
// schedule checks all seven days and a cycle 1..kMaxCycleDays days; each must have at least one
// working day. An hour bank of 0 months means no bank.
void validateSchedule(const Schedule& s) {
    const QString code = s.codigo.trimmed();
    if (code.isEmpty() || s.codigo.size() > kCodeLength)
        refuse(QStringLiteral("Código do horário: de 1 a %1 caracteres.").arg(kCodeLength));
    if (s.descricao.size() > kDescriptionLength)
        refuse(QStringLiteral("Descrição do horário: no máximo %1 caracteres.")
                   .arg(kDescriptionLength));
    if (s.kind == ScheduleKind::Weekly) {
        for (int i = 0; i < 7; ++i)
            validateDay(s.week[size_t(i)], weekdayName(i));
        if (!hasWork(QList<DayPairs>(s.week.begin(), s.week.end())))
            refuse(QStringLiteral("O horário semanal não tem nenhum dia de trabalho."));
    } else {
        if (s.cycle.isEmpty() || s.cycle.size() > kMaxCycleDays)
            refuse(QStringLiteral("A escala deve ter de 1 a %1 dias.").arg(kMaxCycleDays));
        for (qsizetype i = 0; i < s.cycle.size(); ++i)
            validateDay(s.cycle[i], QStringLiteral("dia %1 da escala").arg(i + 1));
        if (!hasWork(s.cycle))
            refuse(QStringLiteral("A escala não tem nenhum dia de trabalho."));
    }
    if (s.markTolerance < 0 || s.markTolerance > kMaxTolerance)
        refuse(
            QStringLiteral("Tolerância por marcação fora de 0 a %1 minutos.").arg(kMaxTolerance));
    if (s.dayTolerance < 0 || s.dayTolerance > kMaxTolerance)
        refuse(QStringLiteral("Tolerância diária fora de 0 a %1 minutos.").arg(kMaxTolerance));
    validateBands(s.workdayBands, QStringLiteral("dia útil"));
    validateBands(s.restBands, QStringLiteral("descanso"));
    validateBands(s.holidayBands, QStringLiteral("feriado"));
    if (s.hourBankMonths < 0 || s.hourBankMonths > kMaxHourBankMonths)
        refuse(QStringLiteral("Banco de horas: período de 1 a %1 meses (0 sem banco).")
                   .arg(kMaxHourBankMonths));
}

void saveSchedule(db::Database& db, const Schedule& s) {
    validateSchedule(s);
    const QString table = QString::fromLatin1(kScheduleTable);
    // A weekly schedule is stored as a seven-day cycle text; only the tipo column tells the two
    // apart.
    const QString days = s.kind == ScheduleKind::Cycle
                             ? formatCycle(s.cycle)
                             : formatCycle(QList<DayPairs>(s.week.begin(), s.week.end()));
    // Delete then insert, in one transaction: saving an existing code replaces its row, and
    // validation has already run, so a refusal writes nothing.
    inTransaction(db, [&] {
        db.exec(QStringLiteral("delete from %1 where codigo = ?").arg(table), {s.codigo});
        db.exec(QStringLiteral("insert into %1 (codigo, descricao, tipo, dias, tol_marcacao, "
                               "tol_dia, noturno_reduzido, prorrogacao_noturna, "
                               "intervalo_preassinalado, faixas_util, faixas_descanso, "
                               "faixas_feriado, banco_meses) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?)")
                    .arg(table),
                {s.codigo, s.descricao, s.kind == ScheduleKind::Cycle ? kCycleType : kWeeklyType,
                 days, s.markTolerance, s.dayTolerance, int(s.reducedNight), int(s.nightExtension),
                 int(s.preassignedBreak), formatBands(s.workdayBands), formatBands(s.restBands),
                 formatBands(s.holidayBands), s.hourBankMonths});
    });
}

// nullopt when no row has the code; query failures raise through db.
std::optional<Schedule> loadSchedule(db::Database& db, const QString& codigo) {
    QSqlQuery q = db.exec(selectSchedules() + QStringLiteral(" where codigo = ?"), {codigo});
    if (q.next())
        return scheduleFrom(q);
    raiseIfFailed(db, q);
    return std::nullopt;
}

QList<Schedule> loadSchedules(db::Database& db) {
    QList<Schedule> list;
    QSqlQuery q = db.exec(selectSchedules() + QStringLiteral(" order by codigo"));
    while (q.next())
        list << scheduleFrom(q);
    raiseIfFailed(db, q);
    return list;
}

void removeSchedule(db::Database& db, const QString& codigo) {
    if (!loadSchedule(db, codigo))
        refuse(QStringLiteral("Horário \"%1\" não cadastrado.").arg(codigo));
    // Any assignment, past or future, blocks the removal.
    const int users = db.scalar(QStringLiteral("select count(*) from %1 where codigo = ?")
                                    .arg(QString::fromLatin1(kAssignmentTable)),
                                {codigo})
                          .toInt();
    if (users > 0)
        refuse(QStringLiteral("O horário \"%1\" está atribuído a colaboradores e não pode ser "
                              "excluído.")
                   .arg(codigo));
    db.exec(
        QStringLiteral("delete from %1 where codigo = ?").arg(QString::fromLatin1(kScheduleTable)),
        {codigo});
}

void assignSchedule(db::Database& db, const Assignment& a) {
    if (!a.validFrom.isValid())
        refuse(QStringLiteral("Data de início de vigência inválida."));
    if (db.scalar(QStringLiteral("select count(*) from funciona where matricula = ?"),
                  {a.matricula})
            .toInt() == 0)
        refuse(QStringLiteral("Colaborador \"%1\" não cadastrado.").arg(a.matricula));
    const std::optional<Schedule> s = loadSchedule(db, a.codigo);
    if (!s)
        refuse(QStringLiteral("Horário \"%1\" não cadastrado.").arg(a.codigo));
    // A weekly schedule accepts only position 1. A cycle of 6 days accepts positions 1 to 6.
    const int days = s->kind == ScheduleKind::Cycle ? int(s->cycle.size()) : 1;
    if (a.position < 1 || a.position > days)
        refuse(s->kind == ScheduleKind::Cycle
                   ? QStringLiteral("Posição na escala fora de 1 a %1.").arg(days)
                   : QStringLiteral("Um horário semanal não tem posição: use 1."));
    const QString table = QString::fromLatin1(kAssignmentTable);
    // Replaces the employee's assignment for the same validity date; assignments for other dates
    // stay.
    inTransaction(db, [&] {
        db.exec(QStringLiteral("delete from %1 where matricula = ? and vigencia = ?").arg(table),
                {a.matricula, a.validFrom});
        db.exec(QStringLiteral("insert into %1 (matricula, codigo, vigencia, posicao) values "
                               "(?, ?, ?, ?)")
                    .arg(table),
                {a.matricula, a.codigo, a.validFrom, a.position});
    });
}

bool removeAssignment(db::Database& db, const QString& matricula, const QDate& validFrom) {
    QSqlQuery q = db.exec(QStringLiteral("delete from %1 where matricula = ? and vigencia = ?")
                              .arg(QString::fromLatin1(kAssignmentTable)),
                          {matricula, validFrom});
    // True when a row was deleted, false when none matched.
    return q.numRowsAffected() > 0;
}

QList<Assignment> loadAssignments(db::Database& db, const QString& matricula) {
    QString sql = QStringLiteral("select matricula, codigo, vigencia, posicao from %1")
                      .arg(QString::fromLatin1(kAssignmentTable));
    QVariantList params;
    // An empty matricula loads every employee's assignments.
    if (!matricula.isEmpty()) {
        sql += QStringLiteral(" where matricula = ?");
        params << matricula;
    }
    // Ordered by validity date within each employee, which is the order assignmentOn depends on.
    sql += QStringLiteral(" order by matricula, vigencia");
    QList<Assignment> list;
    QSqlQuery q = db.exec(sql, params);
    while (q.next())
        list << Assignment{q.value(0).toString(), q.value(1).toString(), q.value(2).toDate(),
                           q.value(3).isNull() ? 1 : q.value(3).toInt()};
    raiseIfFailed(db, q);
    return list;
}

// Expects one employee's history ascending by validFrom. Returns the last assignment starting on
// or before day, or nullptr when day comes before all of them. The pointer points into history and
// is valid only while that list is unchanged.
const Assignment* assignmentOn(const QList<Assignment>& history, const QDate& day) {
    const Assignment* found = nullptr;
    for (const Assignment& a : history) {
        if (a.validFrom > day)
            break;
        found = &a;
    }
    return found;
}

} // namespace keldo::worktime

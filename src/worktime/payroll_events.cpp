/*
 * Builds an employee's payroll figures and keeps the payroll event each figure is exported under.
 * payrollFigures lists the totals as named figures and gives each justification code with an event
 * a line of its own, taking its minutes out of atraso, falta or abono. Called with no employee and
 * no codes, it is also the catalog behind figureDescription and isPayrollFigure. Figure events
 * live one row per figure in the payroll event table, where a null event means not exported; a
 * code's event lives in its own row's evento column.
 */
#include "payroll_events.h"

#include "db/database.h"
#include "db/schema.h"
#include "db/write_transaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace keldo::worktime {
namespace {

constexpr int kMinRate = 50, kMaxRate = 999; // as overtime bands take them

QString table() {
    return QString::fromLatin1(db::kPayrollEventTable);
}

[[noreturn]] void refuse(const QString& text) {
    throw ScheduleError(text);
}

QString extraName(int rate) {
    return QStringLiteral("extra%1").arg(rate);
}

// The rate of an "extraNN" name, written as extraName writes it; 0 otherwise.
int rateOf(const QString& name) {
    // The pattern refuses leading zeros, so extra050 gives 0; extra40 matches but is below 50 and
    // also gives 0.
    static const QRegularExpression extra(QStringLiteral("^extra([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch m = extra.match(name);
    if (!m.hasMatch())
        return 0;
    const int rate = m.captured(1).toInt();
    return rate >= kMinRate && rate <= kMaxRate ? rate : 0;
}

void checkFigure(const QString& name) {
    if (!isPayrollFigure(name))
        refuse(QStringLiteral("Figura desconhecida: \"%1\". Use trabalhado, extraNN (extra50, "
                              "extra100...), noturno, atraso, falta, abono, dsr_perdidos ou o "
                              "código de uma justificativa.")
                   .arg(name));
}

void checkEvent(const QString& figure, std::optional<int> event) {
    if (event && (*event < kMinPayrollEvent || *event > kMaxPayrollEvent))
        refuse(QStringLiteral("Código de evento inválido para %1: %2 (use de %3 a %4).")
                   .arg(figure)
                   .arg(*event)
                   .arg(kMinPayrollEvent)
                   .arg(kMaxPayrollEvent));
}

// Checks the query's error once its rows are read, so a failure while stepping is not taken for an
// empty result.
void raiseIfFailed(db::Database& db, const QSqlQuery& q) {
    if (q.lastError().isValid())
        db.raise(q.lastError());
}

// An empty event is stored as null, which loadPayrollEvents reads back as not exported.
void insertRow(db::Database& db, const QString& figure, std::optional<int> event) {
    db.exec(QStringLiteral("insert into %1 (figura, evento) values (?, ?)").arg(table()),
            {figure, event ? QVariant(*event) : QVariant()});
}

// The code's event is a column of its own row; only that column changes,
// so the code's other settings stay as the "Justificativas" window left them.
void setCodeEvent(db::Database& db, const QString& codigo, const QString& event) {
    db.exec(QStringLiteral("update %1 set evento = ? where codigo = ?")
                .arg(QString::fromLatin1(kJustificationCodeTable)),
            {event, codigo});
}

} // namespace

QList<PayrollFigure> payrollFigures(const EmployeeHours& e,
                                    const QHash<QString, JustificationCode>& codes,
                                    const QList<int>& rates) {
    using U = PayrollUnit;
    const DayTotals& t = e.totals;
    // Every requested rate gets a line, zero when unused, plus any rate found in the totals, all
    // sorted. Example: rates 50 and 100 with totals holding 75 give extra50, extra75, extra100.
    QList<int> all = rates;
    for (auto it = t.extras.constBegin(); it != t.extras.constEnd(); ++it)
        if (!all.contains(it.key()))
            all << it.key();
    std::sort(all.begin(), all.end());

    // The minutes of the codes that have an event, and the figures they
    // leave, day by day as applyJustifications put them.
    QMap<QString, int> ownLine;
    int abono = t.abono, falta = t.falta, atraso = t.atraso;
    for (const DayFigures& d : e.days) {
        int dayFalta = d.falta;
        for (auto it = d.justificado.constBegin(); it != d.justificado.constEnd(); ++it) {
            const auto code = codes.constFind(it.key());
            if (code == codes.cend() || code->evento.trimmed().isEmpty() || it.value() == 0)
                continue;
            ownLine[it.key()] += it.value();
            // A falta code takes its minutes first from what is left of the day's falta and the
            // rest from the day's atraso; dayFalta stops a second code on the same day from taking
            // that falta again. Example: falta 240, atraso 30, justified 300: falta falls by 240
            // and atraso by min(30, 60) = 30.
            if (code->efeito == JustificationEffect::Falta) {
                const int fromFalta = std::min(dayFalta, it.value());
                dayFalta -= fromFalta;
                falta -= fromFalta;
                atraso -= std::min(d.atraso, it.value() - fromFalta);
            } else if (!(code->bancoHoras && d.hourBank)) {
                abono -= it.value();
            }
        }
    }

    // Order: worked, overtime by rate, night, late, absence, abono, lost rest days, then code
    // lines in code order; only the code lines carry the flag and an event.
    QList<PayrollFigure> f;
    const auto add = [&f](const QString& name, const QString& description, U unit, int amount) {
        f << PayrollFigure{name, description, unit, amount, false, {}};
    };
    add(QStringLiteral("trabalhado"), QStringLiteral("Horas trabalhadas"), U::Minutes,
        t.trabalhado);
    for (int rate : all)
        add(extraName(rate), QStringLiteral("Horas extras %1%").arg(rate), U::Minutes,
            t.extras.value(rate));
    add(QStringLiteral("noturno"), QStringLiteral("Horas noturnas"), U::Minutes, t.noturno);
    add(QStringLiteral("atraso"), QStringLiteral("Atrasos"), U::Minutes, atraso);
    add(QStringLiteral("falta"), QStringLiteral("Faltas"), U::Minutes, falta);
    add(QStringLiteral("abono"), QStringLiteral("Horas abonadas"), U::Minutes, abono);
    add(QStringLiteral("dsr_perdidos"), QStringLiteral("DSR perdidos (dias)"), U::Days,
        t.dsrPerdidos);
    for (auto it = ownLine.constBegin(); it != ownLine.constEnd(); ++it) {
        const JustificationCode& c = *codes.constFind(it.key());
        f << PayrollFigure{c.codigo,   QStringLiteral("Justificativa: ") + c.descricao,
                           U::Minutes, it.value(),
                           true,       c.evento.trimmed()};
    }
    return f;
}

QString figureDescription(const QString& name) {
    const int rate = rateOf(name);
    // The name's own rate is passed so that any valid extraNN is known even when no schedule uses
    // it: extra75 gives Horas extras 75%, while extra30 gives empty text. Code names are never
    // found, since no codes are given.
    for (const PayrollFigure& f : payrollFigures({}, {}, rate ? QList<int>{rate} : QList<int>{}))
        if (f.name == name)
            return f.description;
    return {};
}

bool isPayrollFigure(const QString& name) {
    return !figureDescription(name).isEmpty();
}

QStringList payrollFigureNames(db::Database& db) {
    // Starts from 50 and 100, adds every band percent of every schedule, then any name already
    // mapped in the table, so a stored mapping stays listed after its rate leaves the schedules.
    QList<int> rates{50, 100};
    for (const Schedule& s : loadSchedules(db))
        for (const Bands* bands : {&s.workdayBands, &s.restBands, &s.holidayBands})
            for (const Band& b : *bands)
                if (!rates.contains(b.percent))
                    rates << b.percent;
    QStringList names;
    for (const PayrollFigure& f : payrollFigures({}, {}, rates))
        names << f.name;
    for (const QString& mapped : loadPayrollEvents(db).keys())
        if (!names.contains(mapped))
            names << mapped;
    return names;
}

int parsePayrollEvent(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString t = text.trimmed();
    // Text is trimmed first, so " 12 " gives 12; anything but one to three digits becomes 0 before
    // the range check.
    const int event = digits.match(t).hasMatch() ? t.toInt() : 0;
    if (event < kMinPayrollEvent || event > kMaxPayrollEvent)
        refuse(QStringLiteral("Código de evento inválido: \"%1\" (use um número de %2 a %3).")
                   .arg(text)
                   .arg(kMinPayrollEvent)
                   .arg(kMaxPayrollEvent));
    return event;
}

PayrollEvents loadPayrollEvents(db::Database& db) {
    PayrollEvents events;
    QSqlQuery q = db.exec(QStringLiteral("select figura, evento from %1").arg(table()));
    while (q.next())
        events.insert(q.value(0).toString(),
                      q.value(1).isNull() ? std::nullopt : std::optional<int>(q.value(1).toInt()));
    raiseIfFailed(db, q);
    return events;
}

void setPayrollEvent(db::Database& db, const QString& figure, std::optional<int> event) {
    // A name that is not a catalog figure but is a justification code is written to the code's own
    // row, and only that code can be refused an empty event. A catalog name is always treated as a
    // figure.
    if (!isPayrollFigure(figure) && loadJustificationCode(db, figure)) {
        if (!event)
            refuse(QStringLiteral("A justificativa \"%1\" não pode ser marcada como não "
                                  "exportada: sem evento, o seu tempo vai em abono ou falta.")
                       .arg(figure));
        checkEvent(figure, event);
        setCodeEvent(db, figure, QString::number(*event));
        return;
    }
    checkFigure(figure);
    checkEvent(figure, event);
    // Delete then insert, inside one transaction, so each figure keeps one row.
    db::WriteTransaction tx(db);
    db.exec(QStringLiteral("delete from %1 where figura = ?").arg(table()), {figure});
    insertRow(db, figure, event);
    tx.commit();
}

void removePayrollEvent(db::Database& db, const QString& figure) {
    // For a code, clears its evento column, refusing when the code already has none.
    if (!isPayrollFigure(figure)) {
        if (const auto code = loadJustificationCode(db, figure)) {
            if (code->evento.trimmed().isEmpty())
                refuse(
                    QStringLiteral("A justificativa \"%1\" não tem evento da folha.").arg(figure));
            setCodeEvent(db, figure, QString());
            return;
        }
    }
    // Any name with a stored row can be removed, even one no longer in the catalog.
    if (!loadPayrollEvents(db).contains(figure))
        refuse(QStringLiteral("A figura \"%1\" não tem evento da folha cadastrado.").arg(figure));
    db.exec(QStringLiteral("delete from %1 where figura = ?").arg(table()), {figure});
}

void savePayrollEvents(db::Database& db, const PayrollEvents& events,
                       const QMap<QString, std::optional<int>>& codeEvents) {
    // Everything is checked before the transaction opens, so a refusal writes nothing.
    for (auto it = events.constBegin(); it != events.constEnd(); ++it) {
        checkFigure(it.key());
        checkEvent(it.key(), it.value());
    }
    const QHash<QString, JustificationCode> codes = justificationCodesByCode(db);
    for (auto it = codeEvents.constBegin(); it != codeEvents.constEnd(); ++it) {
        if (!codes.contains(it.key()))
            refuse(QStringLiteral("Justificativa \"%1\" não cadastrada.").arg(it.key()));
        checkEvent(it.key(), it.value());
    }
    db::WriteTransaction tx(db);
    // The whole figure table is replaced by `events`. Codes absent from codeEvents keep their
    // event, and an empty event here clears a code's event.
    db.exec(QStringLiteral("delete from %1").arg(table()));
    for (auto it = events.constBegin(); it != events.constEnd(); ++it)
        insertRow(db, it.key(), it.value());
    for (auto it = codeEvents.constBegin(); it != codeEvents.constEnd(); ++it)
        setCodeEvent(db, it.key(), it.value() ? QString::number(*it.value()) : QString());
    tx.commit();
}

QString payrollEventText(const PayrollEvents& events, const QString& figure) {
    const auto it = events.constFind(figure);
    if (it == events.constEnd())
        return QStringLiteral("sem evento");
    if (!*it)
        return QStringLiteral("não exportar");
    return QString::number(**it);
}

} // namespace keldo::worktime

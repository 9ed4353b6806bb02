/*
 * Manages justification codes and the justifications recorded against employees' days, validating
 * every input before writing. A refusal throws JustificationError. recordJustification and
 * removeJustification check the closed period, the existing records and the code inside one
 * db::WriteTransaction, and write the row and its audit entry before committing. A justification
 * covers either whole days (a date range) or a single day's clock span. Whole-day rows store an
 * empty entrada, and that value is also used to find the row again when deleting it.
 */
#include "justification.h"

#include "db/database.h"
#include "db/write_transaction.h"
#include "punches/audit_trail.h"
#include "punches/closed_periods.h"

#include <QSqlQuery>

namespace keldo::worktime {
namespace {

constexpr int kDayMinutes = 24 * 60;
const QString kAbonoText = QStringLiteral("abono");
const QString kFaltaText = QStringLiteral("falta");

// Every refusal in this file goes through here. Being [[noreturn]], it lets callers continue after
// a failed check as if the check had passed.
[[noreturn]] void refuse(const QString& text) {
    throw JustificationError(text);
}

QString table(const char* name) {
    return QString::fromLatin1(name);
}

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

void raiseIfFailed(db::Database& db, const QSqlQuery& q) {
    if (q.lastError().isValid())
        db.raise(q.lastError());
}

// Whole days keep an empty (not null) span start: it is part of the key.
QString spanStartText(const std::optional<int>& m) {
    // removeJustification deletes by this same text, so a whole-day row is found by its empty
    // entrada.
    return m ? formatClock(*m) : QStringLiteral("");
}

// The clock interval of a span, its end past its start.
std::pair<int, int> spanInterval(const Justification& j) {
    // Example: 22:00-06:00 gives a = 1320 and b = 360. Because b ≤ a, b becomes 1800, so the span
    // runs past midnight.
    const int a = *j.spanFrom;
    int b = *j.spanTo;
    if (b <= a)
        b += kDayMinutes;
    return {a, b};
}

bool overlaps(const Justification& a, const Justification& b) {
    // Disjoint date ranges never overlap. If the dates meet and either record is whole-day, that
    // is an overlap. Only two spans compare their clocks.
    if (a.to < b.from || b.to < a.from)
        return false;
    if (a.wholeDays() || b.wholeDays())
        return true;
    const auto [a0, a1] = spanInterval(a);
    const auto [b0, b1] = spanInterval(b);
    // The intervals are half-open. For example, 08:00-12:00 and 12:00-14:00 do not overlap,
    // because 720 < 720 is false.
    return a0 < b1 && b0 < a1;
}

JustificationCode codeFrom(const QSqlQuery& q) {
    JustificationCode c;
    c.codigo = q.value(0).toString();
    c.descricao = q.value(1).toString();
    // An efeito text that does not parse is read as Abono.
    c.efeito = parseEffect(q.value(2).toString()).value_or(JustificationEffect::Abono);
    c.perdeDsr = q.value(3).toInt() != 0;
    c.bancoHoras = q.value(4).toInt() != 0;
    c.evento = q.value(5).toString();
    return c;
}

QString selectCodes() {
    return QStringLiteral(
               "select codigo, descricao, efeito, perde_dsr, banco_horas, evento from %1")
        .arg(table(kJustificationCodeTable));
}

void writeJustificationAudit(db::Database& db, const Justification& j, bool removed,
                             const QString& login, const QString& reason, const QDateTime& at) {
    punches::AuditEntry a;
    a.at = at;
    a.login = login;
    a.operation = QString::fromUtf8(kAuditJustification);
    a.table = table(kJustificationTable);
    a.matricula = j.matricula;
    a.day = j.from;
    const QString what = j.codigo + QLatin1Char(' ') + justificationPeriodText(j);
    (removed ? a.before : a.after) = what;
    a.reason = reason;
    writeAudit(db, a);
}

// Refuses when a day from `first` on is closed for the employee: a closed
// period runs from the beginning, so its first day is the one to ask about.
void checkOpen(db::Database& db, const QString& matricula, const QDate& first) {
    punches::ClosedPeriods closed(db);
    closed.check(db, matricula, first);
}

// Now, to the second: what is stored is what is given back.
QDateTime nowToTheSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    // Example: 10:15:30.456 becomes 10:15:30.000.
    return now.addMSecs(-now.time().msec());
}

} // namespace

QString effectText(JustificationEffect effect) {
    return effect == JustificationEffect::Falta ? kFaltaText : kAbonoText;
}

std::optional<JustificationEffect> parseEffect(const QString& text) {
    // Matching is case-insensitive and ignores surrounding spaces. For example, " FALTA " gives
    // Falta, and anything else gives nullopt.
    const QString t = text.trimmed().toLower();
    if (t == kAbonoText)
        return JustificationEffect::Abono;
    if (t == kFaltaText)
        return JustificationEffect::Falta;
    return std::nullopt;
}

JustificationCode JustificationCode::withDefaults(const QString& codigo, const QString& descricao,
                                                  JustificationEffect efeito) {
    JustificationCode c;
    c.codigo = codigo;
    c.descricao = descricao;
    c.efeito = efeito;
    // Only a Falta code loses the DSR by default. bancoHoras and evento keep their defaults.
    c.perdeDsr = efeito == JustificationEffect::Falta;
    return c;
}

QString justificationPeriodText(const Justification& j) {
    if (!j.wholeDays())
        return QStringLiteral("%1 %2-%3")
            .arg(dayText(j.from), formatClock(*j.spanFrom), formatClock(j.spanTo.value_or(0)));
    if (j.from == j.to)
        return dayText(j.from);
    return QStringLiteral("%1 a %2").arg(dayText(j.from), dayText(j.to));
}

// The checks run before anything is written. An existing code is replaced, because its row is
// deleted and then inserted again within one transaction.
void saveJustificationCode(db::Database& db, const JustificationCode& c) {
    const QString code = c.codigo.trimmed();
    if (code.isEmpty())
        refuse(QStringLiteral("Informe o código da justificativa."));
    if (code.size() > kJustificationCodeLength)
        refuse(QStringLiteral("Código de justificativa com mais de %1 caracteres: %2")
                   .arg(kJustificationCodeLength)
                   .arg(code));
    if (c.descricao.trimmed().isEmpty())
        refuse(QStringLiteral("Informe a descrição da justificativa."));
    if (c.descricao.size() > kJustificationNameLength)
        refuse(QStringLiteral("Descrição da justificativa com mais de %1 caracteres.")
                   .arg(kJustificationNameLength));
    if (c.evento.trimmed().size() > kPayrollEventLength)
        refuse(
            QStringLiteral("Evento da folha com mais de %1 caracteres.").arg(kPayrollEventLength));
    db::WriteTransaction tx(db);
    // The code is trimmed, so " AB " and "AB" are stored as the same key.
    db.exec(QStringLiteral("delete from %1 where codigo = ?").arg(table(kJustificationCodeTable)),
            {code});
    db.exec(QStringLiteral("insert into %1 (codigo, descricao, efeito, perde_dsr, banco_horas, "
                           "evento) values (?, ?, ?, ?, ?, ?)")
                .arg(table(kJustificationCodeTable)),
            {code, c.descricao.trimmed(), effectText(c.efeito), int(c.perdeDsr), int(c.bancoHoras),
             c.evento.trimmed()});
    tx.commit();
}

std::optional<JustificationCode> loadJustificationCode(db::Database& db, const QString& codigo) {
    QSqlQuery q = db.exec(selectCodes() + QStringLiteral(" where codigo = ?"), {codigo});
    // When a row is found, it returns without checking the query's error.
    if (q.next())
        return codeFrom(q);
    raiseIfFailed(db, q);
    return std::nullopt;
}

QList<JustificationCode> loadJustificationCodes(db::Database& db) {
    QList<JustificationCode> out;
    QSqlQuery q = db.exec(selectCodes() + QStringLiteral(" order by codigo"));
    while (q.next())
        out << codeFrom(q);
    raiseIfFailed(db, q);
    return out;
}

QHash<QString, JustificationCode> justificationCodesByCode(db::Database& db) {
    QHash<QString, JustificationCode> out;
    // Each code becomes a key. A duplicate codigo would keep the later row.
    for (JustificationCode& c : loadJustificationCodes(db))
        out.insert(c.codigo, std::move(c));
    return out;
}

void removeJustificationCode(db::Database& db, const QString& codigo) {
    db::WriteTransaction tx(db);
    // Both the existence check and the in-use check run inside the same transaction as the delete.
    // A code still used by any justification is refused.
    if (!loadJustificationCode(db, codigo))
        refuse(QStringLiteral("Justificativa \"%1\" não cadastrada.").arg(codigo));
    if (db.scalar(QStringLiteral("select count(*) from %1 where codigo = ?")
                      .arg(table(kJustificationTable)),
                  {codigo})
            .toLongLong() > 0)
        refuse(QStringLiteral("A justificativa \"%1\" foi lançada para colaboradores e não pode "
                              "ser excluída.")
                   .arg(codigo));
    db.exec(QStringLiteral("delete from %1 where codigo = ?").arg(table(kJustificationCodeTable)),
            {codigo});
    tx.commit();
}

Justification recordJustification(db::Database& db, Justification j) {
    j.matricula = j.matricula.trimmed();
    j.codigo = j.codigo.trimmed();
    j.motivo = j.motivo.trimmed();
    if (j.matricula.isEmpty())
        refuse(QStringLiteral("Selecione um colaborador!"));
    if (j.codigo.isEmpty())
        refuse(QStringLiteral("Informe o código da justificativa."));
    if (!j.from.isValid())
        refuse(QStringLiteral("Data inicial inválida: informe DD/MM/AAAA."));
    // With no end date, the justification is a single day.
    if (!j.to.isValid())
        j.to = j.from;
    if (j.to < j.from)
        refuse(QStringLiteral("Período inválido: a data inicial é posterior à data final."));
    if (j.spanFrom.has_value() != j.spanTo.has_value())
        refuse(QStringLiteral("Informe o início e o fim do horário justificado."));
    if (j.spanFrom) {
        if (j.from != j.to)
            refuse(QStringLiteral("Um horário justificado vale para um só dia."));
        // Clocks must lie between 0 and 1439 minutes and must differ. An end before the start is
        // allowed, and spanInterval reads it as crossing midnight.
        if (*j.spanFrom < 0 || *j.spanFrom >= kDayMinutes || *j.spanTo < 0 ||
            *j.spanTo >= kDayMinutes || *j.spanFrom == *j.spanTo)
            refuse(QStringLiteral("Horário justificado inválido: use HH:MM-HH:MM."));
    }
    if (j.motivo.isEmpty())
        refuse(QStringLiteral("Informe o motivo da justificativa."));
    if (j.motivo.size() > kJustificationReasonLength)
        refuse(QStringLiteral("Motivo com mais de %1 caracteres.").arg(kJustificationReasonLength));

    db::WriteTransaction tx(db);
    if (db.scalar(QStringLiteral("select count(*) from funciona where matricula = ?"),
                  {j.matricula})
            .toLongLong() == 0)
        refuse(QStringLiteral("Colaborador \"%1\" não cadastrado.").arg(j.matricula));
    if (!loadJustificationCode(db, j.codigo))
        refuse(QStringLiteral("Justificativa \"%1\" não cadastrada.").arg(j.codigo));
    checkOpen(db, j.matricula, j.from);
    // loadJustifications returns every record whose dates meet this period. overlaps then refuses,
    // for example, a 08:00-10:00 span on a day already covered by a whole-day record.
    for (const Justification& other : loadJustifications(db, j.matricula, j.from, j.to))
        if (overlaps(j, other))
            refuse(QStringLiteral("Já há a justificativa %1 em %2 para o colaborador %3.")
                       .arg(other.codigo, justificationPeriodText(other), j.matricula));
    // The stored moment is also written to the audit entry and returned in j.
    j.momento = nowToTheSecond();
    db.exec(QStringLiteral("insert into %1 (matricula, codigo, inicio, fim, entrada, saida, "
                           "motivo, operador, momento) values (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(table(kJustificationTable)),
            {j.matricula, j.codigo, j.from, j.to, spanStartText(j.spanFrom),
             j.spanTo ? QVariant(formatClock(*j.spanTo)) : QVariant(), j.motivo, j.operador,
             j.momento});
    writeJustificationAudit(db, j, false, j.operador, j.motivo, j.momento);
    tx.commit();
    return j;
}

QList<Justification> loadJustifications(db::Database& db, const QString& matricula,
                                        const QDate& from, const QDate& to) {
    QString sql = QStringLiteral("select matricula, codigo, inicio, fim, entrada, saida, motivo, "
                                 "operador, momento from %1 where inicio <= ? and fim >= ?")
                      .arg(table(kJustificationTable));
    // The parameters are ordered to match "inicio <= to and fim >= from", which picks every record
    // meeting the range. For example, a record from 01/03 to 10/03 is found for 05/03 alone.
    QVariantList params{to, from};
    if (!matricula.isEmpty()) {
        sql += QStringLiteral(" and matricula = ?");
        params << matricula;
    }
    sql += QStringLiteral(" order by matricula, inicio, entrada");
    QSqlQuery q = db.exec(sql, params);
    const db::Dialect& d = db.dialect();
    QList<Justification> out;
    while (q.next()) {
        Justification j;
        j.matricula = q.value(0).toString();
        j.codigo = q.value(1).toString();
        j.from = d.fromEngine(q.value(2), db::FieldType::Date).toDate();
        j.to = d.fromEngine(q.value(3), db::FieldType::Date).toDate();
        j.spanFrom = parseClock(q.value(4).toString());
        if (j.spanFrom)
            j.spanTo = parseClock(q.value(5).toString());
        if (j.spanFrom && !j.spanTo)
            j.spanFrom.reset(); // a broken span counts as the whole day
        j.motivo = q.value(6).toString();
        j.operador = q.value(7).toString();
        j.momento = d.fromEngine(q.value(8), db::FieldType::DateTime).toDateTime();
        out << j;
    }
    raiseIfFailed(db, q);
    return out;
}

void removeJustification(db::Database& db, const QString& matricula, const QDate& from,
                         const std::optional<int>& spanFrom, const QString& operatorLogin,
                         const QString& reason) {
    // The reason is validated trimmed and also stored trimmed in the audit entry.
    if (reason.trimmed().isEmpty())
        refuse(QStringLiteral("Informe o motivo da exclusão da justificativa."));
    if (reason.trimmed().size() > kJustificationReasonLength)
        refuse(QStringLiteral("Motivo com mais de %1 caracteres.").arg(kJustificationReasonLength));
    db::WriteTransaction tx(db);
    std::optional<Justification> found;
    // Records that cover from but began earlier are also loaded, and this filter drops them. Only
    // a record starting on from with the same span start matches, and the last match wins.
    for (const Justification& j : loadJustifications(db, matricula, from, from))
        if (j.from == from && j.spanFrom == spanFrom)
            found = j;
    if (!found)
        refuse(QStringLiteral("Nenhuma justificativa do colaborador %1 começa em %2%3.")
                   .arg(matricula, dayText(from),
                        spanFrom ? QStringLiteral(" às ") + formatClock(*spanFrom) : QString()));
    checkOpen(db, matricula, found->from);
    // The row is keyed by matricula, inicio and the same entrada text used when it was recorded.
    db.exec(QStringLiteral("delete from %1 where matricula = ? and inicio = ? and entrada = ?")
                .arg(table(kJustificationTable)),
            {matricula, from, spanStartText(spanFrom)});
    // The audit entry describes the record as it was loaded and is stamped with the time of
    // removal.
    writeJustificationAudit(db, *found, true, operatorLogin, reason.trimmed(), nowToTheSecond());
    tx.commit();
}

} // namespace keldo::worktime

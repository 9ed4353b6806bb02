/*
 * Builds an AEJ file for one company and period from the database. It validates the job, reads the
 * company, punch origins, CPFs and schedules, then runs the hours calculation and, for each
 * employee with any activity, appends type 03, 05 and 07 records to separate buffers. Afterwards
 * the file is assembled in the order 01, 02, 03, 04, 05, 07, 08, 99, then the signature line, with
 * type 06 counted as zero. REP ids (02) and schedules used (04) are gathered during the pass and
 * written only then. When the settings ask for it, the bytes are signed by an openssl process, and
 * neither file is committed unless signing succeeds.
 */
#include "aej_export.h"

#include "db/data_module.h"
#include "db/database.h"
#include "db/schema.h"
#include "platform/paths.h"
#include "punches/punch_origin.h"
#include "registry/legal_data.h"
#include "worktime/day_calculation.h"

#include <QHash>
#include <QProcess>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>

#ifndef KELDO_VERSION
// Fallback used as the program version in the 08 record when the build does not define
// KELDO_VERSION.
#define KELDO_VERSION "0"
#endif

namespace keldo::exchange {

namespace {

// Minutes per day. A mark's minute can exceed it, in which case the mark falls minute / kDay days
// after its work day.
constexpr int kDay = 24 * 60;
// How long the openssl process may run before it is killed.
constexpr int kSignSeconds = 60;

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// "2026-03-10T08:00:00-0300": the minute with the machine's offset from UTC
// at that moment.
QString dateTimeText(const QDateTime& at) {
    // Seconds become minutes, so an offset of -10800 s gives -180, written as "-0300". The seconds
    // of the time are dropped and written as 00.
    const int offset = at.offsetFromUtc() / 60;
    const int abs = std::abs(offset);
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:00")) +
           QStringLiteral("%1%2%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(abs / 60, 2, 10, QLatin1Char('0'))
               .arg(abs % 60, 2, 10, QLatin1Char('0'));
}

// The hour wraps at 24, so 1530 minutes gives "0130".
QString hhmm(int minutes) {
    return QStringLiteral("%1%2")
        .arg(minutes / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A text as a field: on one line, without the separator.
QString field(QString text) {
    // '|' is the record separator, so it becomes '/'. Line breaks and tabs become spaces, and the
    // result is trimmed, so " A|B\n" becomes "A/B".
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.trimmed();
}

// Appends one record: its fields joined by "|", ISO 8859-1, CR LF.
void record(QByteArray& out, const QStringList& fields) {
    out += fields.join(QLatin1Char('|')).toLatin1(); // "?" for what Latin-1 cannot hold
    out += "\r\n";
}

// The day of the schedule with the most pairs: the first such weekday from
// Monday, or day of the cycle.
const worktime::DayPairs& fullestDay(const worktime::Schedule& s) {
    // The static empty list is returned when the schedule has no days. The strict > keeps the
    // first of equally full days, so day sizes 2, 3, 3 pick the first 3.
    static const worktime::DayPairs none;
    const worktime::DayPairs* best = &none;
    auto consider = [&](const worktime::DayPairs& p) {
        if (p.size() > best->size())
            best = &p;
    };
    if (s.kind == worktime::ScheduleKind::Weekly)
        for (const worktime::DayPairs& p : s.week)
            consider(p);
    else
        for (const worktime::DayPairs& p : s.cycle)
            consider(p);
    return *best;
}

QString repKey(const punches::RepIdentity& rep) {
    // Type and number joined by ':' (type 1, number "123" gives "1:123"), so equal numbers of
    // different types get separate ids.
    return QString::number(int(rep.type)) + QLatin1Char(':') + rep.number;
}

// The file's bytes signed apart by openssl: a detached CMS signature, DER.
QByteArray sign(const QByteArray& content, const devices::AejSettings& s) {
    const QString cert =
        QString::fromStdString(platform::toNative(s.certificado.toStdString()).string());
    const QString key = QString::fromStdString(platform::toNative(s.chave.toStdString()).string());
    // The content goes to openssl on stdin and the DER signature is read from stdout. -binary
    // keeps the bytes unchanged during signing.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
                   QStringLiteral("-signer"), cert, QStringLiteral("-inkey"), key,
                   QStringLiteral("-outform"), QStringLiteral("DER")});
    // Every failure here throws before exportAej commits anything, which is why the messages say
    // no file was written.
    if (!openssl.waitForStarted())
        throw ExchangeError(ExchangeError::Kind::File,
                            QString::fromUtf8("Não foi possível assinar o AEJ: o programa openssl "
                                              "não foi encontrado; nenhum arquivo foi gravado."));
    openssl.write(content);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(kSignSeconds * 1000)) {
        // After the timeout the process is killed and waited on again, so it is reaped before the
        // error is thrown.
        openssl.kill();
        openssl.waitForFinished();
        throw ExchangeError(ExchangeError::Kind::File,
                            QString::fromUtf8("Não foi possível assinar o AEJ: o openssl não "
                                              "respondeu; nenhum arquivo foi gravado."));
    }
    const QByteArray signature = openssl.readAllStandardOutput();
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0 ||
        signature.isEmpty()) {
        // The first non-empty stderr line is shown as the reason, or "openssl" when stderr is
        // empty.
        const QString why = QString::fromLocal8Bit(openssl.readAllStandardError())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                .value(0)
                                .trimmed();
        throw ExchangeError(
            ExchangeError::Kind::File,
            QString::fromUtf8("Não foi possível assinar o AEJ com o certificado "
                              "%1 (%2); nenhum arquivo foi gravado.")
                .arg(s.certificado, why.isEmpty() ? QStringLiteral("openssl") : why));
    }
    return signature;
}

struct Company {
    QString nome, cnpj;
};

// An unknown company code throws. The name is trimmed, while Cgc is returned as stored.
Company readCompany(db::Database& db, int code) {
    QSqlQuery q = db.exec(QStringLiteral("select nome, Cgc from empresa where codigo = ?"), {code});
    if (!q.next())
        throw ExchangeError(
            QString::fromUtf8("Empresa %1 não cadastrada; nenhum arquivo foi gravado.").arg(code));
    Company c{q.value(0).toString().trimmed(), q.value(1).toString()};
    q.finish();
    return c;
}

// Maps matrícula to its trimmed CPF. Blank CPFs are skipped, so such an employee ends up in
// withoutCpf.
QHash<QString, QString> cpfs(db::Database& db) {
    QHash<QString, QString> out;
    QSqlQuery q = db.exec(QStringLiteral("select matricula, cpf from %1 where cpf is not null")
                              .arg(QString::fromLatin1(db::kEmployeeLegalTable)));
    while (q.next()) {
        const QString cpf = q.value(1).toString().trimmed();
        if (!cpf.isEmpty())
            out.insert(q.value(0).toString(), cpf);
    }
    q.finish();
    return out;
}

} // namespace

// Checks run in order: dates, then company and CNPJ, then AEJ settings. The first failure throws.
// A ConfigError from the settings is rethrown as ExchangeError, so callers catch one type.
// exportAej runs this check again itself.
void checkAejJob(db::TDDados& dm, const AejJob& job) {
    if (!job.from.isValid() || !job.to.isValid())
        throw ExchangeError(QString::fromUtf8("Período inválido: informe as datas como "
                                              "DD/MM/AAAA."));
    if (job.from > job.to)
        throw ExchangeError(QString::fromUtf8("Período inválido: o início (%1) é posterior ao fim "
                                              "(%2); nenhum arquivo foi gravado.")
                                .arg(job.from.toString(QStringLiteral("dd/MM/yyyy")),
                                     job.to.toString(QStringLiteral("dd/MM/yyyy"))));
    const Company c = readCompany(dm.database(), job.company);
    const QString cnpj = registry::employerCnpj(c.cnpj);
    if (!registry::validCnpj(cnpj))
        throw ExchangeError(QString::fromUtf8("A empresa %1 não tem um CNPJ válido (\"%2\"); "
                                              "nenhum arquivo foi gravado.")
                                .arg(job.company)
                                .arg(c.cnpj.trimmed()));
    try {
        devices::checkAejSettings(job.settings);
    } catch (const devices::ConfigError& e) {
        throw ExchangeError(e.text());
    }
}

AejResult exportAej(db::TDDados& dm, const AejJob& job) {
    checkAejJob(dm, job);
    db::Database& db = dm.database();
    const devices::AejSettings& settings = job.settings;
    const Company company = readCompany(db, job.company);
    // A valid generatedAt in the job fixes the timestamp written in record 01. Otherwise the
    // current time is used.
    const QDateTime generated =
        job.generatedAt.isValid() ? job.generatedAt : QDateTime::currentDateTime();

    // The collector REP is passed to the origin lookup only when it is configured. Origins are
    // read one day wider on each side because a day's marks can reach into the next day.
    std::optional<punches::RepIdentity> collector;
    if (settings.repConfigured())
        collector =
            punches::RepIdentity{settings.numeroRep, QString(), punches::RepType(settings.tipoRep)};
    const punches::PunchOrigins origins =
        punches::PunchOrigins::read(db, job.from.addDays(-1), job.to.addDays(1), collector);
    const QHash<QString, QString> cpfOf = cpfs(db);
    QHash<QString, worktime::Schedule> schedules;
    for (const worktime::Schedule& s : worktime::loadSchedules(db))
        schedules.insert(s.codigo, s);

    AejResult result;
    QByteArray employees, marks, absences; // records 03, 05, 07
    QList<punches::RepIdentity> reps;      // in the order of their ids
    QHash<QString, int> repIds;
    QSet<QString> schedulesUsed;
    int vinculo = 0;
    // Gives each distinct REP a 1-based id in first-seen order, and later sightings reuse it. The
    // first REP gives "1" and a new one "2". A missing REP gives an empty field.
    auto repId = [&](const std::optional<punches::RepIdentity>& rep) -> QString {
        if (!rep)
            return {};
        const QString key = repKey(*rep);
        auto it = repIds.constFind(key);
        if (it == repIds.constEnd()) {
            reps << *rep;
            it = repIds.insert(key, int(reps.size()));
        }
        return QString::number(*it);
    };
    // The MarkSource value itself is the one-character field. Marks from Other are counted for the
    // summary.
    auto source = [&](const punches::MarkOrigin& o) {
        if (o.source == punches::MarkSource::Other)
            ++result.unidentifiedMarks;
        return QString(QLatin1Char(char(o.source)));
    };

    worktime::HoursJob hours;
    hours.from = job.from;
    hours.to = job.to;
    hours.company = job.company;
    hours.progress = job.progress;
    worktime::calculateHours(db, hours, [&](const worktime::EmployeeHours& e) {
        QList<punches::DisregardedPunch> removed;
        // Origins cover one extra day each side, so removed punches are trimmed back to the
        // period.
        for (const punches::DisregardedPunch& p : origins.disregarded(e.matricula))
            if (p.day >= job.from && p.day <= job.to)
                removed << p;
        // An employee is written only with a removed punch, a mark, or a schedule code on some
        // day. Otherwise no record and no id are spent.
        bool present = !removed.isEmpty();
        for (const worktime::DayFigures& d : e.days)
            present = present || !d.marks.isEmpty() || !d.codigo.isEmpty();
        if (!present)
            return;
        const QString cpf = cpfOf.value(e.matricula);
        // An employee without a CPF gets no records at all and is listed in the summary instead.
        if (cpf.isEmpty()) {
            result.withoutCpf << e.matricula + QLatin1Char(' ') + e.nome.trimmed();
            return;
        }
        const QString id = QString::number(++vinculo);
        record(employees, {QStringLiteral("03"), id, cpf, field(e.nome)});

        // The day's marks and the removed punches, in time order; a removed
        // punch after a mark of the same minute.
        struct Line {
            qint64 at;
            QStringList fields;
        };
        QList<Line> lines;
        for (const worktime::DayFigures& d : e.days) {
            if (!d.codigo.isEmpty())
                schedulesUsed.insert(d.codigo);
            // Even positions are entries "E" and odd ones exits "S", numbered by pair. i = 3 gives
            // "S", pair 2. The day's schedule code goes only on its first mark.
            for (qsizetype i = 0; i < d.marks.size(); ++i) {
                const worktime::DayMark& m = d.marks[i];
                // Marks past midnight move to the next date: minute 1500 on the 10th is written as
                // the 11th at 01:00.
                const QDate date = d.data.addDays(m.minute / kDay);
                const QTime time(m.minute % kDay / 60, m.minute % 60);
                punches::MarkOrigin o;
                // Preassigned marks take their source directly, without an origin lookup.
                if (m.preassigned)
                    o.source = punches::MarkSource::Preassigned;
                else
                    o = origins.of(e.matricula, d.data, m.minute);
                // The key is day * kDay + minute, the same form removed punches use, so both sort
                // on one time line.
                lines << Line{d.data.toJulianDay() * kDay + m.minute,
                              {QStringLiteral("05"), id, dateTimeText(QDateTime(date, time)),
                               repId(o.rep), i % 2 ? QStringLiteral("S") : QStringLiteral("E"),
                               QString::number(i / 2 + 1), source(o), i == 0 ? d.codigo : QString(),
                               field(o.reason)}};
            }
        }
        for (const punches::DisregardedPunch& p : removed)
            lines << Line{p.day.toJulianDay() * kDay + p.minute,
                          {QStringLiteral("05"), id,
                           dateTimeText(QDateTime(p.day, QTime(p.minute / 60, p.minute % 60))),
                           repId(p.origin.rep), QStringLiteral("D"), QString(), source(p.origin),
                           QString(), field(p.reason)}};
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Line& a, const Line& b) { return a.at < b.at; });
        for (const Line& l : lines)
            record(marks, l.fields);

        for (const worktime::DayFigures& d : e.days) {
            const QString day = dateText(d.data);
            // 07 records: 1 for a lost DSR, 2 with the day's falta, 3 with the banco magnitude
            // plus "1" if positive or "2" if negative (banco -45 gives "45", "2"), and 4 for a
            // holiday with planned work and no marks.
            if (d.dsrPerdido())
                record(absences, {QStringLiteral("07"), id, QStringLiteral("1"), day, {}, {}});
            if (d.falta > 0)
                record(absences, {QStringLiteral("07"),
                                  id,
                                  QStringLiteral("2"),
                                  day,
                                  QString::number(d.falta),
                                  {}});
            if (d.banco != 0)
                record(absences, {QStringLiteral("07"), id, QStringLiteral("3"), day,
                                  QString::number(std::abs(d.banco)),
                                  d.banco > 0 ? QStringLiteral("1") : QStringLiteral("2")});
            if (d.kind == worktime::DayKind::Holiday && d.plannedWork && d.marks.isEmpty())
                record(absences, {QStringLiteral("07"), id, QStringLiteral("4"), day, {}, {}});
        }
    });

    // Counts per record type, written in the 99 trailer for types 1 to 8. count.value gives 0 for
    // a type never set.
    QMap<int, int>& count = result.records;
    // Counts records by '\n', which relies on one CR LF per record. field() removes line breaks
    // from the free texts.
    auto counted = [&](const QByteArray& lines) { return int(lines.count('\n')); };
    QByteArray out;
    out.reserve(marks.size() + employees.size() + absences.size() + 4096);
    record(out, {QStringLiteral("01"), QStringLiteral("1"), registry::employerCnpj(company.cnpj),
                 QString(), QString(), field(company.nome), dateText(job.from), dateText(job.to),
                 dateTimeText(generated), QString::fromLatin1(kAejVersion)});
    count[1] = 1;
    // Ids 1 to n follow reps' order, matching those handed out by repId. An Unknown type leaves
    // the type field empty.
    for (qsizetype i = 0; i < reps.size(); ++i) {
        const punches::RepIdentity& r = reps[i];
        record(out, {QStringLiteral("02"), QString::number(i + 1),
                     r.type == punches::RepType::Unknown ? QString() : QString::number(int(r.type)),
                     r.number});
    }
    count[2] = int(reps.size());
    out += employees;
    count[3] = counted(employees);
    count[4] = 0;
    // Schedules are written sorted by code. A code missing from the loaded schedules is skipped
    // and not counted.
    QStringList codes(schedulesUsed.begin(), schedulesUsed.end());
    std::sort(codes.begin(), codes.end());
    for (const QString& code : codes) {
        const auto s = schedules.constFind(code);
        if (s == schedules.constEnd())
            continue;
        const worktime::DayPairs& pairs = fullestDay(*s);
        // Each 04 record holds the code, the scheduled minutes, then the entry and exit of every
        // pair of the fullest day.
        QStringList f{QStringLiteral("04"), field(code),
                      QString::number(worktime::scheduledMinutes(*s, pairs))};
        for (const worktime::TimePair& p : pairs)
            f << hhmm(p.entry) << hhmm(p.exit);
        record(out, f);
        ++count[4];
    }
    out += marks;
    count[5] = counted(marks);
    count[6] = 0;
    out += absences;
    count[7] = counted(absences);
    // An empty developer id only flags the summary, and record 08 is still written.
    result.developerMissing = settings.idDesenv.isEmpty();
    record(out, {QStringLiteral("08"), QString::fromLatin1(kAejProgramName),
                 QString::fromLatin1(KELDO_VERSION), QString::number(settings.tipoDesenv),
                 settings.idDesenv, field(settings.nomeDesenv), field(settings.emailDesenv)});
    count[8] = 1;
    QStringList trailer{QStringLiteral("99")};
    for (int type = 1; type <= 8; ++type)
        trailer << QString::number(count.value(type));
    record(out, trailer);
    // The signature line is part of out before signing, so the signature covers it too.
    out += kAejSignatureLine;
    out += "\r\n";

    result.fileName = job.fileName;
    std::optional<ExportFile> signature;
    // The signature is made before either file is created. If sign throws, nothing is committed,
    // and the main file is committed before its .p7s.
    if (settings.signs()) {
        const QByteArray der = sign(out, settings);
        result.signatureFile = job.fileName + QStringLiteral(".p7s");
        signature.emplace(result.signatureFile);
        signature->buffer() = der;
    }
    ExportFile file(result.fileName);
    file.buffer() = std::move(out);
    file.commit();
    if (signature)
        signature->commit();
    return result;
}

// The first line takes counts of types 3, 5, 4 and 7 from records, with absent types shown as 0.
// The other lines appear only for their conditions.
QStringList aejSummary(const AejResult& r) {
    QStringList lines;
    lines << QString::fromUtf8("AEJ gravado em %1: %2 colaboradores, %3 marcações, %4 horários, "
                               "%5 ausências e movimentos.")
                 .arg(r.fileName)
                 .arg(r.records.value(3))
                 .arg(r.records.value(5))
                 .arg(r.records.value(4))
                 .arg(r.records.value(7));
    if (!r.signatureFile.isEmpty())
        lines << QString::fromUtf8("Assinatura gravada em %1.").arg(r.signatureFile);
    else
        lines << QString::fromUtf8("Arquivo não assinado: configure o certificado e a chave para "
                                   "gerar o .p7s.");
    if (!r.withoutCpf.isEmpty())
        lines << QString::fromUtf8("Colaboradores sem CPF, fora do arquivo: %1.")
                     .arg(r.withoutCpf.join(QStringLiteral(", ")));
    if (r.unidentifiedMarks > 0)
        lines << QString::fromUtf8("REP do coletor não configurado: %1 marcações com fonte \"T\" "
                                   "(outras).")
                     .arg(r.unidentifiedMarks);
    if (r.developerMissing)
        lines << QString::fromUtf8("CNPJ/CPF do desenvolvedor não configurado: o registro 08 vai "
                                   "sem ele.");
    return lines;
}

} // namespace keldo::exchange

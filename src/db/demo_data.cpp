/*
 * Fills a database that holds the delivered schema with demo rows, and tells whether a database is
 * still empty enough to take them. addDemoData writes companies, employees, one time band with its
 * associations, the current year's holidays, two months of punches and some anomaly rows, all
 * inside one transaction that is rolled back and rethrown on any failure. Every random choice
 * comes from one std::mt19937 seeded by the caller, so the values drawn depend on the seed and on
 * the order of the pick() calls. nationalHolidays derives the movable feasts from easter(), and
 * both the holiday rows and the punch loop use it.
 */
#include "demo_data.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>
#include <random>

namespace keldo::db {
namespace {

// Easter Sunday (Gregorian computus, anonymous algorithm).
QDate easter(int y) {
    // Everything is integer division and remainder. Worked for 2024: a=10, b=20, c=24, d=5, e=0,
    // f=1, g=6, h=4, i=6, k=0, l=5, m=0, which gives month=123/31=3 and day=123%31+1=31, so March
    // 31.
    int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = ((h + l - 7 * m + 114) % 31) + 1;
    return QDate(y, month, day);
}

} // namespace

// Returns thirteen entries for any year. Carnaval Monday and Tuesday, Good Friday and Corpus
// Christi are fixed offsets from Easter Sunday.
QList<QPair<QDate, QString>> nationalHolidays(int year) {
    const QDate e = easter(year);
    QList<QPair<QDate, QString>> h = {
        {QDate(year, 1, 1), QStringLiteral("Confraternização")},
        {e.addDays(-48), QStringLiteral("Carnaval")},
        {e.addDays(-47), QStringLiteral("Carnaval")},
        {e.addDays(-2), QStringLiteral("Sexta-feira Santa")},
        {QDate(year, 4, 21), QStringLiteral("Tiradentes")},
        {QDate(year, 5, 1), QStringLiteral("Dia do Trabalho")},
        {e.addDays(60), QStringLiteral("Corpus Christi")},
        {QDate(year, 9, 7), QStringLiteral("Independência")},
        {QDate(year, 10, 12), QStringLiteral("N. Sra. Aparecida")},
        {QDate(year, 11, 2), QStringLiteral("Finados")},
        {QDate(year, 11, 15), QStringLiteral("Proclamação Repúb.")},
        {QDate(year, 11, 20), QStringLiteral("Consciência Negra")},
        {QDate(year, 12, 25), QStringLiteral("Natal")},
    };
    // The Easter-based dates fall among the fixed ones from year to year: Good Friday can fall
    // after April 21, and Corpus Christi can fall in May or June. The list therefore has to be
    // sorted to keep the date order the header promises.
    std::sort(h.begin(), h.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return h;
}

// Returns false at the first table that has a counted row. Tables that do not exist count as
// empty, and layoutar is never looked at.
bool isEmptyInstallation(Database& db) {
    for (const TableDef& t : deliveredTables()) {
        const QString name = t.name.toLower();
        if (name == QLatin1String("layoutar"))
            continue;
        // The table name is put straight into the SQL text; it comes from deliveredTables(), not
        // from user input.
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name);
        // In permisso only rows with a non-empty login count, so the empty-login operator rows
        // that a first start writes still leave the installation empty.
        if (name == QLatin1String("permisso"))
            sql += QStringLiteral(" WHERE COALESCE(Login, '') <> ''");
        // tableExists() is checked first, so no COUNT runs against a table that is missing.
        if (db.tableExists(t.name) && db.scalar(sql).toLongLong() > 0)
            return false;
    }
    return true;
}

DemoSummary addDemoData(Database& db, QDate today, unsigned seed) {
    // pick(lo, hi) is inclusive on both ends; for example, pick(0, 14) indexes all fifteen entries
    // of kLast.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DemoSummary s;
    static const char* const kFirst[] = {
        "Ana",     "Bruno",  "Carla",  "Daniel", "Eduarda",  "Fábio",   "Gabriela", "Heitor",
        "Isabela", "João",   "Karina", "Lucas",  "Mariana",  "Nícolas", "Otávio",   "Patrícia",
        "Rafael",  "Sílvia", "Tiago",  "Úrsula", "Vinícius", "Wagner",  "Yasmin",   "Álvaro",
        "Érica",   "Luís",   "Márcia", "Renata", "Sérgio",   "Tânia"};
    static const char* const kLast[] = {"Silva",     "Santos", "Oliveira", "Souza",    "Rodrigues",
                                        "Ferreira",  "Alves",  "Pereira",  "Lima",     "Gomes",
                                        "Conceição", "Araújo", "Ribeiro",  "Carvalho", "Simões"};
    static const char* const kCities[][2] = {{"São Paulo", "SP"},
                                             {"Campinas", "SP"},
                                             {"Belo Horizonte", "MG"},
                                             {"Curitiba", "PR"},
                                             {"Porto Alegre", "RS"}};
    // Every insert below belongs to this one transaction. The catch rolls it back and rethrows, so
    // a failure leaves none of the demo rows behind.
    db.begin();
    try {
        const QStringList companies = {QStringLiteral("Metalúrgica Andrade Ltda"),
                                       QStringLiteral("Comércio Boa Vista S.A."),
                                       QStringLiteral("Transportes Cruzeiro Ltda")};
        // Numbers with valid check digits: the working-day files need them.
        const QStringList cnpj = {"12.345.678/0001-95", "23.456.789/0001-95", "34.567.890/0001-30"};
        // Company codes run 1 to 3. Each company takes its city from the first three entries of
        // kCities, by the same index.
        for (int i = 0; i < companies.size(); ++i)
            db.exec(QStringLiteral("INSERT INTO empresa (codigo, nome, Cgc, Endereco, Cidade) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {i + 1, companies[i], cnpj[i],
                     QStringLiteral("Av. Industrial, %1").arg(100 * (i + 1)),
                     QString::fromUtf8(kCities[i][0])});
        s.companies = int(companies.size());

        QStringList matriculas;
        // The registration numbers are 1001 to 1040. First names wrap with i % 30, so the last ten
        // employees reuse the first ten first names, each with two random surnames.
        for (int i = 0; i < 40; ++i) {
            const QString mat = QStringLiteral("%1").arg(1001 + i);
            const QString nome = QString::fromUtf8(kFirst[i % 30]) + QLatin1Char(' ') +
                                 QString::fromUtf8(kLast[pick(0, 14)]) + QLatin1Char(' ') +
                                 QString::fromUtf8(kLast[pick(0, 14)]);
            const auto& city = kCities[pick(0, 4)];
            // The empresa column gets i % 3 + 1, which cycles through company codes 1, 2 and 3.
            // The flag columns use -1 for set and 0 for clear; acesso is set only for i == 39,
            // registration 1040.
            db.exec(QStringLiteral("INSERT INTO funciona (matricula, nome, endereco, cidade, uf, "
                                   "telefone, empresa, codigo, obs, imagem, acesso, Usadigital) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {mat, nome, QStringLiteral("Rua das Flores, %1").arg(pick(1, 999)),
                     QString::fromUtf8(city[0]), QString::fromUtf8(city[1]),
                     QStringLiteral("(11) 9%1-%2").arg(pick(1000, 9999)).arg(pick(1000, 9999)),
                     i % 3 + 1, QStringLiteral("%1").arg(5000 + i * 7), QString(), QString(),
                     i == 39 ? -1 : 0, -1});
            matriculas << mat;
        }
        s.employees = int(matriculas.size());

        // One band, '001', from 07:00 to 18:30. Its Sunday, Saturday and holiday columns are -1
        // and the weekday columns are 0.
        db.exec(QStringLiteral("INSERT INTO faixa (Cod_faixa, Descricao, Horaini, Horafim, "
                               "Domingo, Segunda, Terca, Quarta, Quinta, Sexta, Sabado, Feriado) "
                               "VALUES ('001', 'EXPEDIENTE NORMAL', '07:00', '18:30', -1, 0, 0, "
                               "0, 0, 0, -1, -1)"));
        // Every employee, the scale worker included, is linked to band '001'.
        for (const QString& m : matriculas)
            db.exec(QStringLiteral("INSERT INTO grupof (matricula, faixa) VALUES (?, '001')"), {m});

        // Only the current year's holidays become rows, so s.holidays ends at 13.
        for (const auto& [day, name] : nationalHolidays(today.year())) {
            db.exec(QStringLiteral("INSERT INTO feriados (dia, descricao) VALUES (?, ?)"),
                    {day, name});
            ++s.holidays;
        }
        // Nobody punches on a holiday, last year's included when the two
        // months reach into it.
        QSet<QDate> holidayDays;
        // demoFirstDay() is two months back. With today on January 15, for example, the first day
        // is November 16 of the previous year, so that year's holidays must be skipped too.
        for (int year : {today.year() - 1, today.year()})
            for (const auto& h : nationalHolidays(year))
                holidayDays.insert(h.first);

        const QString insertPunch =
            QStringLiteral("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)");
        const QDate first = demoFirstDay(today);
        const QString scale = QString::fromLatin1(kDemoScaleMatricula);
        // The loop runs from the first day up to and including today, so today also gets punches.
        for (QDate d = first; d <= today; d = d.addDays(1)) {
            // The scale works every other day, weekends and holidays alike:
            // 12 hours from about seven.
            if (first.daysTo(d) % 2 == 0) {
                // The entry is 06:50 to 07:05 and the exit is 19:00 to 19:15, in minutes since
                // midnight.
                const int in = 6 * 60 + pick(50, 65), out = 19 * 60 + pick(0, 15);
                for (int minute : {in, out}) {
                    db.exec(insertPunch, {scale, d, QTime(minute / 60, minute % 60)});
                    ++s.punches;
                }
            }
            // This check comes after the scale block, so the scale worker still punches on
            // weekends and holidays while everyone else stops here.
            if (d.dayOfWeek() >= 6 || holidayDays.contains(d))
                continue;
            for (const QString& m : matriculas) {
                if (m == scale)
                    continue;
                // About 6% of employee working days are left with no punches.
                if (pick(1, 100) <= 6)
                    continue; // an absence
                // Usually four punches; some days two (half day), three (a
                // forgotten punch) or six (overtime with a second break).
                const int r = pick(1, 100);
                // With r from 1 to 100: 1 to 8 give 2 punches, 9 to 16 give 3, 17 to 90 give 4, 91
                // to 96 give 5, and 97 to 100 give 6.
                const int n = r <= 8 ? 2 : r <= 16 ? 3 : r <= 90 ? 4 : r <= 96 ? 5 : 6;
                // The first punch falls between 07:30 and 08:10.
                int minute = 7 * 60 + pick(30, 70);
                // All five gaps are drawn on every day, whatever n is, so the number of draws per
                // day stays the same. They are, in order, morning work, lunch, afternoon work, a
                // second break, and overtime.
                const int gaps[] = {pick(200, 260), pick(55, 75), pick(220, 270), pick(50, 70),
                                    pick(90, 150)};
                // With n = 6, the sixth punch is followed by gaps[0]. That addition comes after
                // the last insert and has no effect.
                for (int k = 0; k < n; ++k) {
                    db.exec(insertPunch, {m, d, QTime(minute / 60, minute % 60)});
                    ++s.punches;
                    minute += gaps[k % 5];
                    // Stops before a punch time would reach 23:00, so the minutes always stay
                    // within one day for QTime.
                    if (minute >= 23 * 60)
                        break;
                }
            }
        }

        static const char* const kOccurrences[][2] = {{"01", "Colaborador não cadastrado"},
                                                      {"02", "Acesso fora da faixa de horário"},
                                                      {"03", "Digital não reconhecida"},
                                                      {"05", "Acesso não liberado"},
                                                      {"07", "Cartão inválido"}};
        // Eight rows cycle through the five occurrence codes, so the first three codes appear
        // twice. The contador values run 1 to 8.
        for (int i = 0; i < 8; ++i) {
            const auto& occ = kOccurrences[i % 5];
            // The date falls within the last 55 days and the time between 06:00:00 and 19:59:59.
            QDateTime when(today.addDays(-pick(0, 55)),
                           QTime(pick(6, 19), pick(0, 59), pick(0, 59)));
            db.exec(QStringLiteral("INSERT INTO anormal (contador, datahora, CODOCORRENCIA, "
                                   "Descricao) VALUES (?, ?, ?, ?)"),
                    {i + 1, when, QString::fromLatin1(occ[0]), QString::fromUtf8(occ[1])});
            ++s.anomalies;
        }

        // Clearing every empty-login row before inserting one leaves exactly one such operator,
        // however many rows a first start wrote.
        db.exec(QStringLiteral("DELETE FROM permisso WHERE COALESCE(Login, '') = ''"));
        db.exec(QStringLiteral("INSERT INTO permisso (Login, Senha) VALUES ('', '')"));
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return s;
}

} // namespace keldo::db

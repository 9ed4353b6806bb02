// keldoctl schedule and keldoctl hours over the same functions as the windows.
#include "../cli/run_keldoctl.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;
using Result = keldo::testing::KeldoctlResult;

namespace {

class WorktimeVerbs : public ::testing::Test {
protected:
    // Two employees and no schedules. Each test builds what it needs through keldoctl itself.
    void SetUp() override {
        tdb.writeAlias();
        tdb->exec("insert into funciona (matricula, nome) values ('0042', 'Ana Souza')");
        tdb->exec("insert into funciona (matricula, nome) values ('0043', 'Bruno Lima')");
    }
    // Punches always go to 0042. The day is parsed as dd/MM/yyyy and each time as HH:mm.
    void punches(const char* day, const QStringList& times) {
        for (const QString& t : times)
            tdb->exec("insert into registro (matricula, data, hora) values ('0042', ?, ?)",
                      {QDate::fromString(day, "dd/MM/yyyy"), QTime::fromString(t, "HH:mm")});
    }
    int rows(const char* table) {
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toInt();
    }
    keldo::testing::TestDatabase tdb;
};

TEST_F(WorktimeVerbs, SetsAssignsListsAndCalculates) {
    const QStringList office{"08:00-12:00 13:00-17:00"};
    // ADM works Monday to Friday 08:00-12:00 13:00-17:00, with overtime bands 60:50,*:75 and a
    // daily tolerance of 8. The mark tolerance is not given, and the listing later shows it as 5.
    Result r = keldoctl({"schedule", "set", "ADM", "--name", "Administrativo", "--mon", office[0],
                         "--tue", office[0], "--wed", office[0], "--thu", office[0], "--fri",
                         office[0], "--bands-workday", "60:50,*:75", "--day-tolerance", "8"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // 12X36 alternates a 07:00-19:00 day with a day off, and has a six-month hour bank.
    r = keldoctl({"schedule", "set", "12X36", "--name", "Escala", "--cycle", "07:00-19:00|-",
                  "--night-extension", "--hour-bank", "6"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = keldoctl({"schedule", "assign", "0042", "ADM", "--from", "01/03/2026"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = keldoctl(
        {"schedule", "assign", "0043", "12X36", "--from", "01/03/2026", "--position", "2"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    r = keldoctl({"schedule", "list"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // A cycle is listed as "Escala de N dias" followed by its text. A weekly schedule is listed
    // day by day, with "-" for days off.
    EXPECT_TRUE(
        r.out.contains(QString::fromUtf8("12X36 - Escala\n  Escala de 2 dias: 07:00-19:00|-")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("seg 08:00-12:00 13:00-17:00 |")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("sáb - | dom -"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("Tolerância: 5 min por marcação, 8 por dia")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("útil 60:50,*:75"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("banco de horas: 6 meses")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("0042 desde 01/03/2026 (posição 1)")));
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("0043 desde 01/03/2026 (posição 2)")));

    // Monday: 08:00-12:00 is 240 and 13:00-19:00 is 360, so 600 worked against 480 planned. The
    // 120 extra minutes go through bands 60:50,*:75: the first 60 at 50%, the remaining 60 at 75%.
    punches("02/03/2026", {"08:00", "12:00", "13:00", "19:00"});
    // Tuesday's three marks are an odd count, flagged IMPAR. Only 08:30-12:00 counts, 210 minutes,
    // and the shortfall 480 − 210 = 270 shows as atraso.
    punches("03/03/2026", {"08:30", "12:00", "13:00"});
    r = keldoctl(
        {"hours", "--employee", "0042", "--from", "02/03/2026", "--to", "03/03/2026", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "matricula;data;previsto;trabalhado;noturno;extra50;extra75;extra100;atraso;"
                     "falta;abono;banco;saldo;ocorrencias;justificativa\n"
                     "0042;02/03/2026;480;600;0;60;60;0;0;0;0;0;0;;\n"
                     "0042;03/03/2026;480;210;0;0;0;0;270;0;0;0;0;IMPAR;\n");

    // Without --employee, every employee gets one totals row with a blank date and an extra
    // dsr_perdidos column. 0042 sums to 960 planned and 810 worked, and IMPAR=1 counts the
    // occurrence. 0043 is at position 2 from 1 March: 2 March is the cycle's worked 07:00-19:00
    // day (720) and 3 March is off. With no punches, 720 planned becomes 720 falta.
    r = keldoctl({"hours", "--from", "02/03/2026", "--to", "03/03/2026", "--csv", "--totals"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "matricula;data;previsto;trabalhado;noturno;extra50;extra75;extra100;atraso;"
                     "falta;abono;banco;saldo;ocorrencias;justificativa;dsr_perdidos\n"
                     "0042;;960;810;0;60;60;0;270;0;0;0;0;IMPAR=1;;0\n"
                     "0043;;720;0;0;0;0;0;0;720;0;0;0;;;0\n");

    // The plain-text form has a name line, a column header, one line per day and a total. 16:00 is
    // 960 minutes and 13:30 is 810.
    r = keldoctl({"hours", "--employee", "0042", "--from", "02/03/2026", "--to", "03/03/2026"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 5) << r.out.toStdString();
    EXPECT_EQ(lines[0], "Colaborador 0042 - Ana Souza");
    EXPECT_TRUE(lines[1].contains("Extra75")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("02/03/2026 Segunda      08:00    10:00")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("IMPAR")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith("Total                   16:00    13:30"))
        << lines[4].toStdString();

    r = keldoctl({"hours", "--from", "02/03/2026", "--to", "03/03/2026", "--totals"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Two newline characters, one line per employee, since each has only a totals line here.
    EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Bruno Lima"));
}

TEST_F(WorktimeVerbs, BadInputIsRefusedAndNothingStored) {
    // ADM and its assignment are the only rows that exist before the refusals. The row counts at
    // the end check that none of the cases added to them.
    ASSERT_EQ(keldoctl({"schedule", "set", "ADM", "--name", "A", "--mon", "08:00-12:00"}).status,
              0);
    ASSERT_EQ(keldoctl({"schedule", "assign", "0042", "ADM", "--from", "01/03/2026"}).status, 0);
    // The eighth case targets the existing ADM with a new name and an invalid hour bank. The final
    // listing, still "ADM - A" with no hour bank, shows that the stored schedule was not touched.
    const QList<std::pair<QStringList, const char*>> cases{
        {{"schedule", "set", "X", "--name", "A", "--mon", "08:00-25:00"},
         "Par de horário inválido"},
        {{"schedule", "set", "X", "--name", "A", "--mon", "08:00-12:00", "--bands-workday",
          "60:50"},
         "última deve ser"},
        {{"schedule", "set", "X", "--name", "A", "--mon", "08:00-12:00", "--mark-tolerance", "61"},
         "Tolerância por marcação"},
        {{"schedule", "set", "X", "--name", "A", "--mon", "08:00-12:00", "--day-tolerance", "dez"},
         "número inteiro"},
        {{"schedule", "set", "X", "--name", "A", "--cycle", "07:00-19:00||-"}, "dia vazio"},
        {{"schedule", "set", "X", "--name", "A", "--cycle", "-", "--mon", "08:00-12:00"},
         "um dos dois"},
        {{"schedule", "set", "X", "--mon", "08:00-12:00"}, "--name"},
        {{"schedule", "set", "ADM", "--name", "B", "--mon", "08:00-12:00", "--hour-bank", "13"},
         "Banco de horas"},
        {{"schedule", "assign", "0099", "ADM", "--from", "01/03/2026"}, "Colaborador"},
        {{"schedule", "assign", "0042", "NADA", "--from", "01/03/2026"}, "Horário"},
        {{"schedule", "assign", "0042", "ADM", "--from", "31/02/2026"}, "data válida"},
        {{"schedule", "assign", "0042", "ADM", "--from", "05/03/2026", "--position", "2"},
         "semanal"},
        {{"schedule", "remove"}, "set, assign ou list"},
        {{"hours", "--from", "05/03/2026", "--to", "01/03/2026"}, "Período inválido"},
        {{"hours", "--employee", "0099", "--from", "01/03/2026", "--to", "05/03/2026"},
         "Colaborador"},
        {{"hours", "--from", "01/03/2026"}, "--to"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = keldoctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(message)))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // One schedule and one assignment, exactly what the two successful calls stored.
    EXPECT_EQ(rows("keldo_horario"), 1);
    EXPECT_EQ(rows("keldo_horario_funcionario"), 1);
    Result list = keldoctl({"schedule", "list"});
    EXPECT_TRUE(list.out.startsWith("ADM - A\n")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("banco de horas: não"));
}

} // namespace

namespace {

TEST_F(WorktimeVerbs, ADatabaseMadeBeforeTheScheduleTablesGetsThemAtTheNextOpen) {
    // Both schedule tables are dropped, the assignment table first. The next keldoctl run opens
    // the database, which recreates them.
    tdb->exec("drop table keldo_horario_funcionario");
    tdb->exec("drop table keldo_horario");
    const Result r = keldoctl({"schedule", "list"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The listing is empty, and the recreated tables hold no rows.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(rows("keldo_horario") + rows("keldo_horario_funcionario"), 0);
}

} // namespace

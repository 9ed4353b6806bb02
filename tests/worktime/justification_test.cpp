// Justifications in the day calculation and the week's paid rest, over a
// real database: one week of an office schedule (Monday 02/03/2026 to Sunday
// 08/03/2026), worked in full except where a case says otherwise.
#include "punches/closed_periods.h"
#include "test_support.h"
#include "worktime/day_calculation.h"
#include "worktime/justification.h"

#include <gtest/gtest.h>

using namespace keldo;
using worktime::Justification;
using worktime::JustificationCode;
using worktime::JustificationEffect;

namespace {

const QStringList kFullDay{"08:00", "12:00", "13:00", "17:00"};

// Parses dd/MM/yyyy. An invalid text gives an invalid QDate; it is not reported as an error.
QDate date(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd/MM/yyyy"));
}

// Each test gets a fresh database with two schedules and four justification codes. Every employee
// is then assigned one of those schedules from 01/03/2026.
class Justifications : public ::testing::Test {
protected:
    // The four codes differ in one setting each: ATEST is a plain abono, FJ has the falta effect,
    // DECL is an abono that sets perdeDsr, and FOLGA is an abono that sets bancoHoras.
    void SetUp() override {
        worktime::Schedule office;
        office.codigo = "ADM";
        for (int i = 0; i < 5; ++i)
            office.week[size_t(i)] = worktime::parsePairs("08:00-12:00 13:00-17:00");
        worktime::saveSchedule(db(), office);
        worktime::Schedule scale;
        scale.codigo = "12X36";
        scale.kind = worktime::ScheduleKind::Cycle;
        scale.cycle = worktime::parseCycle("07:00-19:00|-");
        worktime::saveSchedule(db(), scale);
        worktime::saveJustificationCode(
            db(), JustificationCode::withDefaults("ATEST", "Atestado médico",
                                                  JustificationEffect::Abono));
        worktime::saveJustificationCode(
            db(), JustificationCode::withDefaults("FJ", "Falta justificada sem abono",
                                                  JustificationEffect::Falta));
        JustificationCode declaration = JustificationCode::withDefaults(
            "DECL", "Declaração de comparecimento", JustificationEffect::Abono);
        declaration.perdeDsr = true;
        worktime::saveJustificationCode(db(), declaration);
        JustificationCode bank =
            JustificationCode::withDefaults("FOLGA", "Folga do banco", JustificationEffect::Abono);
        bank.bancoHoras = true;
        worktime::saveJustificationCode(db(), bank);
    }
    db::Database& db() { return tdb.db(); }

    void employee(const QString& matricula, const char* schedule) {
        db().exec("insert into funciona (matricula, nome) values (?, ?)", {matricula, matricula});
        // Every employee starts at position 1 of the schedule on 01/03/2026.
        worktime::assignSchedule(db(), {matricula, schedule, date("01/03/2026"), 1});
    }
    void punch(const QString& matricula, const QDate& day, const QStringList& times) {
        for (const QString& t : times)
            db().exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                      {matricula, day, QTime::fromString(t, "HH:mm")});
    }
    // Calculates the given employee over a range, by default the week from Monday 02/03 to Sunday
    // 08/03. The EXPECT records a failure without stopping, and value(0) returns an empty
    // EmployeeHours if nothing was produced.
    worktime::EmployeeHours hours(const QString& matricula, const char* from = "02/03/2026",
                                  const char* to = "08/03/2026") {
        QList<worktime::EmployeeHours> got;
        worktime::calculateHours(db(), {matricula, date(from), date(to), {}, {}},
                                 [&](const worktime::EmployeeHours& e) { got << e; });
        EXPECT_EQ(got.size(), 1);
        return got.value(0);
    }

    keldo::testing::TestDatabase tdb;
};

struct Case {
    const char* name;
    const char* schedule;
    QStringList tuesday;       // the punches of 03/03 (the other weekdays: kFullDay)
    // The span is optional. When given, it must sit at word 3 in HH:MM-HH:MM form, because the
    // loop below splits it by fixed character positions.
    QStringList justification; // "CODE FROM TO [HH:MM-HH:MM]"
    // 03/03 as csvLine gives it (previsto;trabalhado;noturno;extra50;
    // extra100;atraso;falta;abono;banco;saldo;ocorrencias;justificativa).
    const char* expected;
    // Whether the Sunday 08/03 loses its paid rest.
    bool dsrLost;
};

// One employee per case (E0, E1...). Each case checks the Tuesday figures, the Sunday rest and the
// period's abono total.
TEST_F(Justifications, AbonoFigures_AndTheWeeksPaidRest) {
    const QList<Case> cases{
        {"absence without justification", "ADM", {}, {}, "480;0;0;0;0;0;480;0;0;0;;", true},
        {"certificate over the absence",
         "ADM",
         {},
         {"ATEST 03/03/2026 03/03/2026"},
         "480;0;0;0;0;0;0;480;0;0;;ATEST",
         false},
        {"falta code names the absence and keeps the rest lost",
         "ADM",
         {},
         {"FJ 03/03/2026 03/03/2026"},
         "480;0;0;0;0;0;480;0;0;0;;FJ",
         true},
        {"abono code that loses the rest",
         "ADM",
         {},
         {"DECL 03/03/2026 03/03/2026"},
         "480;0;0;0;0;0;0;480;0;0;;DECL",
         true},
        {"span over a late entry",
         "ADM",
         {"09:30", "12:00", "13:00", "17:00"},
         {"ATEST 03/03/2026 03/03/2026 08:00-09:30"},
         "480;390;0;0;0;0;0;90;0;0;;ATEST",
         false},
        {"span over part of the lateness",
         "ADM",
         {"09:30", "12:00", "13:00", "17:00"},
         {"ATEST 03/03/2026 03/03/2026 07:00-09:00"},
         "480;390;0;0;0;30;0;60;0;0;;ATEST",
         false},
        {"span over the morning of an absence",
         "ADM",
         {},
         {"ATEST 03/03/2026 03/03/2026 08:00-12:00"},
         "480;0;0;0;0;0;240;240;0;0;;ATEST",
         true},
        {"vacation over the whole week",
         "ADM",
         {},
         {"ATEST 02/03/2026 08/03/2026"},
         "480;0;0;0;0;0;0;480;0;0;;ATEST",
         false},
        {"a scale's absence costs no weekly rest", "12X36", {}, {}, "", false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString m = QStringLiteral("E%1").arg(i);
        employee(m, c.schedule);
        // Only ADM employees get punches. If a justification reaches 08/03 (the whole-week case),
        // only Tuesday is punched, and with the case's empty Tuesday list that means nothing is
        // punched all week. The 12X36 employee gets no punches at all.
        for (QDate d = date("02/03/2026"); d <= date("06/03/2026"); d = d.addDays(1))
            if (QString::fromLatin1(c.schedule) == "ADM" &&
                !(c.justification.value(0).contains("08/03") && d != date("03/03/2026")))
                punch(m, d, d == date("03/03/2026") ? c.tuesday : kFullDay);
        for (const QString& text : c.justification) {
            const QStringList w = text.split(' ');
            Justification j;
            j.matricula = m;
            j.codigo = w[0];
            j.from = QDate::fromString(w[1], "dd/MM/yyyy");
            j.to = QDate::fromString(w[2], "dd/MM/yyyy");
            if (w.size() > 3) {
                // Splits "08:00-09:30" at fixed positions: characters 0-4 give the start and
                // characters from 6 give the end.
                j.spanFrom = worktime::parseClock(w[3].left(5));
                j.spanTo = worktime::parseClock(w[3].mid(6));
            }
            j.motivo = "CID";
            j.operador = "ana";
            worktime::recordJustification(db(), j);
        }
        const worktime::EmployeeHours e = hours(m);
        ASSERT_EQ(e.days.size(), 7);
        if (*c.expected) {
            // mid(12) removes the leading ";" and the 11-character "03/03/2026;", leaving the
            // columns listed in Case. Worked example: an entry at 09:30 under the span 07:00-09:00
            // has only 08:00-09:00 of the span inside the schedule, so abono is 60 and atraso
            // keeps 30 of the 90 minutes.
            EXPECT_EQ(worktime::csvLine(QString(), e.days[1], {50, 100}).mid(12).toStdString(),
                      c.expected);
        }
        // days[6] is Sunday 08/03. A case with an empty expected string skips the Tuesday line and
        // checks only the rest and the totals.
        EXPECT_EQ(e.days[6].dsrPerdido(), c.dsrLost);
        EXPECT_EQ(e.totals.dsrPerdidos, c.dsrLost ? 1 : 0);
        // The period's abono total must equal the sum of the daily abono figures.
        EXPECT_EQ(e.totals.abono, [&] {
            int sum = 0;
            for (const worktime::DayFigures& d : e.days)
                sum += d.abono;
            return sum;
        }());
    }
}

// The rest is lost for the week whose Sunday lies in the period, even when
// the absence lies before it; a week whose Sunday lies after it is not
// counted.
TEST_F(Justifications, LostRestCountsWeeksWhoseSundayLiesInThePeriod) {
    employee("0042", "ADM");
    // Nothing punched: every weekday of March 2026 is an absence.
    const worktime::EmployeeHours e = hours("0042", "04/03/2026", "10/03/2026");
    EXPECT_EQ(e.totals.dsrPerdidos, 1); // Sunday 08/03; the week of 09/03 ends after the period
    EXPECT_TRUE(e.days[4].dsrPerdido());
    // The lost rest shows up as the only flag on the Sunday. An absence with no justification adds
    // nothing to the per-code totals.
    EXPECT_EQ(worktime::flagsText(e.days[4].flags), "DSR_PERDIDO");
    EXPECT_EQ(e.totals.justificado, (QMap<QString, int>{}));
}

TEST_F(Justifications, HourBankCodeDebitsTheBankInsteadOfAbono) {
    // A copy of ADM under a new code, with a six-month hour bank. Only the code and the bank
    // length differ from the office schedule.
    worktime::Schedule banked = *worktime::loadSchedule(db(), "ADM");
    banked.codigo = "BANCO";
    banked.hourBankMonths = 6;
    worktime::saveSchedule(db(), banked);
    employee("0042", "BANCO");
    punch("0042", date("02/03/2026"), {"08:00", "12:00", "13:00", "19:00"}); // +120
    worktime::recordJustification(db(), {"0042",
                                         "FOLGA",
                                         date("03/03/2026"),
                                         date("03/03/2026"),
                                         {},
                                         {},
                                         "Folga compensada",
                                         "ana",
                                         {}});
    const worktime::EmployeeHours e = hours("0042", "02/03/2026", "03/03/2026");
    EXPECT_EQ(e.days[1].falta, 0);
    EXPECT_EQ(e.days[1].abono, 0);
    // Worked example: Monday puts +120 in the bank, and the FOLGA day takes out the full 480
    // scheduled minutes instead of counting them as falta or abono, so the saldo is 120 - 480 =
    // -360.
    EXPECT_EQ(e.days[1].banco, -480);
    EXPECT_EQ(e.days[1].saldo, -360);
    EXPECT_EQ(e.totals.justificado.value("FOLGA"), 480);
}

// Checks each refusal by its exact message and confirms that nothing was stored. It then shows
// that a closed period blocks recording and removal until the period is reopened.
TEST_F(Justifications, BadInputAndClosedDaysAreRefusedAndNothingStored) {
    employee("0042", "ADM");
    const auto count = [&] {
        return db().scalar("select count(*) from keldo_justif_func").toInt();
    };
    const Justification good{
        "0042", "ATEST", date("03/03/2026"), date("03/03/2026"), {}, {}, "CID J11", "ana", {}};
    struct Bad {
        const char* name;
        std::function<void(Justification&)> spoil;
        const char* message;
    };
    // Each entry changes one field of the otherwise valid justification and gives the message the
    // function must raise for it.
    const QList<Bad> bad{
        {"unknown employee", [](Justification& j) { j.matricula = "9999"; },
         "Colaborador \"9999\" não cadastrado."},
        {"unknown code", [](Justification& j) { j.codigo = "XX"; },
         "Justificativa \"XX\" não cadastrada."},
        {"reversed range", [](Justification& j) { j.to = j.from.addDays(-1); },
         "Período inválido: a data inicial é posterior à data final."},
        {"span over two days",
         [](Justification& j) {
             j.to = j.from.addDays(1);
             j.spanFrom = 480;
             j.spanTo = 600;
         },
         "Um horário justificado vale para um só dia."},
        {"no reason", [](Justification& j) { j.motivo = "  "; },
         "Informe o motivo da justificativa."},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Justification j = good;
        b.spoil(j);
        // A call that does not throw is itself a failure. A different exception type escapes this
        // catch and fails the test.
        try {
            worktime::recordJustification(db(), j);
            ADD_FAILURE() << "accepted";
        } catch (const worktime::JustificationError& e) {
            EXPECT_EQ(e.text().toStdString(), b.message);
        }
        EXPECT_EQ(count(), 0);
    }

    worktime::recordJustification(db(), good);
    Justification overlapping = good;
    overlapping.spanFrom = 480;
    overlapping.spanTo = 540;
    // The whole-day justification for 03/03 is already stored, so a 08:00-09:00 span on the same
    // day is refused.
    EXPECT_THROW(worktime::recordJustification(db(), overlapping), worktime::JustificationError);
    // The test expects removal of ATEST to be refused at this point, when a justification with
    // that code is stored.
    EXPECT_THROW(worktime::removeJustificationCode(db(), "ATEST"), worktime::JustificationError);

    // Closes the period up to 31/03/2026 with no company given. From here on, both recording and
    // removing on March days are refused.
    punches::closePeriod(db(), {date("31/03/2026"), std::nullopt, "ana", {}});
    Justification later = good;
    later.from = later.to = date("04/03/2026");
    try {
        worktime::recordJustification(db(), later);
        ADD_FAILURE() << "accepted on a closed day";
    } catch (const punches::ClosedPeriodError& e) {
        EXPECT_EQ(e.text().toStdString(), "Período fechado até 31/03/2026.");
    }
    EXPECT_THROW(worktime::removeJustification(db(), "0042", good.from, {}, "ana", "engano"),
                 punches::ClosedPeriodError);
    // The refused calls left the single stored justification in place.
    EXPECT_EQ(count(), 1);

    // After the reopen from 01/03, the two calls refused above now succeed.
    punches::reopenPeriod(db(), {date("01/03/2026"), std::nullopt, "ana", "Atestado entregue"});
    worktime::recordJustification(db(), later);
    worktime::removeJustification(db(), "0042", good.from, {}, "ana", "engano");
    // Only the 04/03 justification remains, with its reason and operator as given and a valid time
    // recorded.
    const QList<Justification> left =
        worktime::loadJustifications(db(), "0042", date("01/03/2026"), date("31/03/2026"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].from, date("04/03/2026"));
    EXPECT_EQ(left[0].motivo, "CID J11");
    EXPECT_EQ(left[0].operador, "ana");
    EXPECT_TRUE(left[0].momento.isValid());
    // Recorded twice and removed once, each with its audit row.
    EXPECT_EQ(db().scalar("select count(*) from keldo_auditoria where operacao = ?",
                          {QString::fromUtf8(worktime::kAuditJustification)})
                  .toInt(),
              3);
}

} // namespace

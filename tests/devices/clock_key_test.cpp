// The clock key panel against the simulated key.
#include "clock_key_sim.h"
#include "devices/clock_key.h"

#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::devices;
using Colour = ClockKeyPanel::Colour;

namespace {

// The simulator and the panel get the same secrets, so the panel's password checks pass.
// WrongPasswords builds a key whose third value differs.
const ClockKeySecrets kSecrets{4321, 1111, 2222};

// key is declared before panel, so it is constructed first and exists when panel binds to it; each
// test gets a fresh pair.
class ClockKey : public ::testing::Test {
protected:
    sim::ClockKeySimulator key{kSecrets};
    ClockKeyPanel panel{key, kSecrets};
};

TEST_F(ClockKey, DateShownWithItsCentury) {
    struct Case {
        QDate date;
        const char* shown;
    } cases[] = {
        {{1995, 6, 1}, "01/06/1995"},
        {{2094, 6, 1}, "01/06/2094"},
        {{2005, 3, 7}, "07/03/2005"},
    };
    // Every date gets the same time, so the time and status checks hold for all three and only the
    // date text changes.
    for (const Case& c : cases) {
        key.setClock(QDateTime(c.date, QTime(8, 5, 3)));
        EXPECT_TRUE(panel.openDialog()) << c.shown;
        EXPECT_EQ(panel.view().date, c.shown);
        EXPECT_EQ(panel.view().time, "08:05:03");
        EXPECT_EQ(panel.view().status, "Conectado");
        EXPECT_EQ(panel.view().statusColour, Colour::Blue);
        EXPECT_EQ(panel.view().statusBar, "Leitura de Data OK.");
    }
    // 95 maps to 19 and 94 to 20, so the boundary between centuries lies between them; that is why
    // 1995 and 2094 both show correctly.
    EXPECT_EQ(centuryOf(95), 19);
    EXPECT_EQ(centuryOf(94), 20);
}

TEST_F(ClockKey, SettingSendsTheFieldParts) {
    key.setClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    // The date reaches the key as day, month and two-digit year: 31/12/2010 arrives as 31, 12 and
    // 10.
    EXPECT_TRUE(panel.setDate("31/12/2010"));
    EXPECT_EQ(key.lastDateSet().a, 31);
    EXPECT_EQ(key.lastDateSet().b, 12);
    EXPECT_EQ(key.lastDateSet().c, 10);
    EXPECT_EQ(panel.view().statusBar, "Data Atualizada com sucesso!.");
    EXPECT_TRUE(panel.setTime("23:58:07"));
    EXPECT_EQ(panel.view().statusBar, "Hora Atualizada com sucesso!");
    // The date and time, set by separate calls, combine in the key's clock.
    EXPECT_EQ(key.clock(), QDateTime(QDate(2010, 12, 31), QTime(23, 58, 7)));

    // A field not filled in fails to convert, after the checks, and sends nothing.
    try {
        // The blank mask text passes the panel's checks and fails when the first field is
        // converted to an integer; its two spaces appear quoted in the message. The error escapes
        // setDate instead of becoming a false return.
        panel.setDate("  /  /    ");
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'  ' is not a valid integer value");
    }
    // A blank second hour digit fails too, and neither failure changes the key's clock.
    EXPECT_THROW(panel.setTime("1 :00:00"), ConversionError);
    EXPECT_EQ(key.clock(), QDateTime(QDate(2010, 12, 31), QTime(23, 58, 7)));
    // Only a blank first hour digit converts, so " 7" is read as hour 7.
    EXPECT_TRUE(panel.setTime(" 7:05:00")) << "a blank first hour digit, as the mask allows";
}

TEST_F(ClockKey, FailuresAndTheirTexts) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* statusBar;
    } cases[] = {
        {"read date fails",
         [&] {
             // failNext makes the next call of that service return the given code, which the
             // status text then shows.
             key.failNext(keyservice::kReadDate, -12);
             return panel.readDate();
         },
         "Leitura de Data Falhou. Código de erro = -12"},
        {"read time fails",
         [&] {
             key.failNext(keyservice::kReadTime, -5);
             return panel.readTime();
         },
         "Leitura de Hora falhou. Código de erro = -5"},
        {"set date fails",
         [&] {
             key.failNext(keyservice::kSetDate, -9);
             return panel.setDate("01/02/2003");
         },
         "Atualização de Data falhou. Código de Erro = -9"},
        {"set time fails",
         [&] {
             key.failNext(keyservice::kSetTime, -9);
             return panel.setTime("01:02:03");
         },
         "Atualização de Hora falhou. Código de Erro = -9"},
        {"not ready",
         [&] {
             // Readiness is restored before the lambda returns, so the key is ready again for any
             // case after this one.
             key.setReady(false);
             bool ok = panel.readDate();
             key.setReady(true);
             return ok;
         },
         "Não encontrado o TimeHASP."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run()) << c.name;
        EXPECT_EQ(panel.view().statusBar, c.statusBar) << c.name;
    }
}

TEST_F(ClockKey, WrongPasswords) {
    // With the third secret different, both reads and the time setting fail. The setting's text
    // ends in "!." where the reads end in ".".
    sim::ClockKeySimulator other{{4321, 1111, 9999}};
    ClockKeyPanel wrong{other, kSecrets};
    EXPECT_FALSE(wrong.readDate());
    EXPECT_EQ(wrong.view().statusBar, "Senha inválida.");
    EXPECT_FALSE(wrong.readTime());
    EXPECT_EQ(wrong.view().statusBar, "Senha inválida.");
    EXPECT_FALSE(wrong.setTime("10:00:00"));
    EXPECT_EQ(wrong.view().statusBar, "Senha inválida!.");
}

TEST_F(ClockKey, RemovedKeyInRealTimeMode) {
    // Each tick checks the key. Detaching it turns the status and both fields red with *** in
    // place of values, and reattaching brings back the navy date and time colour.
    EXPECT_TRUE(panel.realTimeTick());
    key.setAttached(false);
    EXPECT_FALSE(panel.realTimeTick());
    EXPECT_EQ(panel.view().status, "Não Conectado.");
    EXPECT_EQ(panel.view().statusColour, Colour::Red);
    EXPECT_EQ(panel.view().date, "***");
    EXPECT_EQ(panel.view().time, "***");
    EXPECT_EQ(panel.view().dateTimeColour, Colour::Red);
    key.setAttached(true);
    EXPECT_TRUE(panel.realTimeTick());
    EXPECT_EQ(panel.view().dateTimeColour, Colour::Navy);

    // The program's own backend: no vendor library, so no key.
    auto none = makeClockKeyService();
    ClockKeyPanel absent{*none, kSecrets};
    EXPECT_FALSE(absent.verifyConnection());
    EXPECT_EQ(absent.view().status, "Não Conectado.");
}

} // namespace

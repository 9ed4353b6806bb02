// What the desktop asks of the program outside its windows: the hour
// calculator's arithmetic, the switches keldo answers on the terminal, and
// which desktop program stands in for a Windows utility.
#include "../db/test_support.h"
#include "app/command_line.h"
#include "app/external_programs.h"
#include "app/hour_calculator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::TempRoot;

namespace {

// Each case adds the first list to the tape, subtracts the second, then checks the total both as
// hh:mm text and as decimal hours. For example, 08:00 + 04:30 − 00:45 is 705 minutes, shown as
// 11:45 and 11.75. A total past 24 hours keeps counting without wrapping. A negative total keeps
// its sign in front.
TEST(HourCalculator, TapeTotalsInHoursAndDecimal) {
    const struct {
        QStringList added, subtracted;
        const char* total;
        double decimal;
    } cases[] = {
        {{"08:00", "04:30"}, {"00:45"}, "11:45", 11.75},
        {{"01:00"}, {"02:30"}, "-01:30", -1.5},
        {{"-00:20", "0010"}, {}, "-00:10", -10 / 60.0},
        {{"19:50", "8:15"}, {}, "28:05", 28 + 5 / 60.0}, // past a day
        {{"8"}, {"-2"}, "10:00", 10.0},
        {{}, {}, "00:00", 0.0},
    };
    for (const auto& c : cases) {
        app::HourTape tape;
        for (const QString& t : c.added)
            tape.add(app::parseHours(t).value());
        for (const QString& t : c.subtracted)
            tape.subtract(app::parseHours(t).value());
        EXPECT_EQ(app::formatHours(tape.total()), c.total) << c.total;
        EXPECT_DOUBLE_EQ(app::decimalHours(tape.total()), c.decimal) << c.total;
    }
}

// A time is hh:mm with minutes below 60, or up to four digits whose last two are minutes (830
// gives 8:30, which is 510), or a bare count of hours (12 gives 720). One optional leading minus
// negates it. Anything else yields nullopt, including a unit suffix, a decimal comma, a doubled
// minus or a minute part of 60.
TEST(HourCalculator, ParsesTimesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        {"08:30", 510},  {" 8:30 ", 510}, {"0830", 510},    {"830", 510},
        {"-01:15", -75}, {"12", 720},     {"100:00", 6000}, {"00:00", 0},
        {"08:60", {}},   {"8:5", {}},     {"", {}},         {"abc", {}},
        {"08:30h", {}},  {"--1:00", {}},  {"1,5", {}},      {"0860", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::parseHours(QString::fromUtf8(c.text)), c.minutes) << c.text;
    const struct {
        int minutes;
        double decimal;
    } conversions[] = {{45, 0.75}, {90, 1.5}, {-30, -0.5}, {1, 1 / 60.0}, {0, 0.0}};
    for (const auto& c : conversions) {
        EXPECT_DOUBLE_EQ(app::decimalHours(c.minutes), c.decimal) << c.minutes;
        EXPECT_EQ(app::minutesOfDecimal(c.decimal), c.minutes) << c.minutes;
    }
    // Decimal hours are rounded to the nearest minute, not truncated: 1.999 h is 119.94 min, which
    // gives 120, and 7.3 h gives 438.
    EXPECT_EQ(app::minutesOfDecimal(1.999), 120);
    EXPECT_EQ(app::minutesOfDecimal(7.3), 438);
}

// A status means the switch was answered and the program should exit with that status. nullopt
// means a normal start with nothing printed, which also covers the bare SUPORTE word and Qt's own
// -platform switch.
TEST(CommandLine, HelpAndVersionAnswerWithoutStartingTheProgram) {
    const struct {
        QStringList args;
        std::optional<int> status;
        const char* out; // contained in standard output
        const char* err; // contained in standard error
    } cases[] = {
        {{"--help"}, 0, "suporte", ""},
        {{"-h"}, 0, "--version", ""},
        {{"--version"}, 0, "keldo (Cronalto) 2.6.2", ""},
        {{"--nada"}, 2, "", "opção desconhecida: --nada"},
        {{}, std::nullopt, "", ""},
        {{"SUPORTE"}, std::nullopt, "", ""},
        {{"-platform", "offscreen"}, std::nullopt, "", ""}, // Qt's own switches
    };
    for (const auto& c : cases) {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(app::answerCommandLine(c.args, o, e), c.status) << c.args.join(' ').toStdString();
        // Flushing moves the buffered text into the strings before they are inspected.
        o.flush();
        e.flush();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.out))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.err))) << err.toStdString();
        if (!c.status) {
            EXPECT_TRUE(out.isEmpty() && err.isEmpty());
        }
    }
}

// A search path holding only the programs a case names, as stand-in scripts.
class FakePath {
public:
    // Each named program becomes an executable two-line shell script in a temporary directory.
    // PATH then points at that directory alone, so a lookup finds exactly the listed programs. The
    // destructor puts the saved PATH back.
    explicit FakePath(const QStringList& programs) : old_(qgetenv("PATH")) {
        for (const QString& p : programs) {
            QFile f(dir_.filePath(p));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\nexit 0\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        qputenv("PATH", dir_.path().toLocal8Bit());
    }
    ~FakePath() { qputenv("PATH", old_); }
    QString file(const QString& p) const { return dir_.filePath(p); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST(ExternalPrograms, ConfiguredThenFoundThenNothing) {
    TempRoot root;
    {
        QFile cfg(root.path() + "/platform.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        // The file uses CRLF line ends and keys in mixed case. The cases below show that keys
        // match whatever their case.
        cfg.write("[programs]\r\ncalc=speedcrunch --modo simples\r\nHORIX=horas-ausente\r\n");
    }
    const struct {
        const char* name;
        QStringList installed;
        const char* program; // empty: nothing found
        QStringList arguments;
        bool newTextFile;
    } cases[] = {
        // configured (any case of the key): that and nothing else
        {"CALC", {"speedcrunch", "gnome-calculator"}, "speedcrunch", {"--modo", "simples"}, false},
        {"CALC", {"gnome-calculator"}, "", {}, false},
        {"HORIX", {"horix"}, "", {}, false},
        // not configured: the first known desktop program installed
        {"notepad", {"mousepad", "kate"}, "kate", {}, false},
        {"notepad", {"xdg-open"}, "xdg-open", {}, true},
        {"notepad", {}, "", {}, false},
    };
    // A configured name resolves to its own program and arguments, or to nothing, and never falls
    // back to a search. An unconfigured name takes a known program found in PATH. In the first
    // such case the later-listed script wins, so the preference order comes from the code, not
    // from PATH.
    for (const auto& c : cases) {
        FakePath path(c.installed);
        const app::ProgramCommand cmd = app::findExternalProgram(c.name);
        // An empty expected name means nothing was found, so the returned path must be empty too.
        const QString expected = *c.program ? path.file(c.program) : QString();
        EXPECT_EQ(cmd.program, expected) << c.name << " " << c.installed.join(',').toStdString();
        EXPECT_EQ(cmd.arguments, c.arguments) << c.name;
        EXPECT_EQ(cmd.opensNewTextFile, c.newTextFile) << c.name;
    }
    EXPECT_TRUE(app::isProgramConfigured("horix"));
    EXPECT_FALSE(app::isProgramConfigured("notepad"));

    // The desktop's default editor gets a new, empty text file of its own.
    FakePath onlyOpener({"xdg-open"});
    QString error;
    // With only the generic opener present, starting the editor creates exactly one empty
    // notas-*.txt under the root's c/WINDOWS/TEMP.
    ASSERT_TRUE(app::startExternalProgram("notepad", &error)) << error.toStdString();
    const QStringList made =
        QDir(root.path() + "/c/WINDOWS/TEMP").entryList({"notas-*.txt"}, QDir::Files);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(QFileInfo(root.path() + "/c/WINDOWS/TEMP/" + made[0]).size(), 0);

    // The failure text names the program in quotes and points to the [programs] section where it
    // can be configured.
    EXPECT_FALSE(app::startExternalProgram("CALC", &error));
    EXPECT_TRUE(error.contains("\"CALC\" não foi encontrado")) << error.toStdString();
    EXPECT_TRUE(error.contains("[programs]")) << error.toStdString();
}

} // namespace

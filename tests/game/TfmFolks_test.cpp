/*
 * Drives the TfmFolks window through its maze game without real time. The Game fixture gives the
 * window a draw source that pops numbers the test queues. It checks that the eleven listed timers
 * started with the window, then stops them, so each test calls the timer handlers itself in the
 * order it needs. Results are read back only through child objects looked up by name: label
 * visibility and position, the score label's text, timer intervals and the two actions. The
 * helpers record a failure naming any object that is not found.
 */
#include "game/TfmFolks.h"
#include "game/game_windows.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>
#include <deque>
#include <memory>

namespace keldo::game {
namespace {

// A missing object records a non-fatal failure carrying its name, and null is returned to the
// caller.
template <typename T> T* child(const QObject& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// isHidden reads the widget's own hidden flag, so the check works on a window that was never
// shown, where isVisible would report false for every child.
bool shown(const QWidget& w, const char* name) {
    return !child<QWidget>(w, name)->isHidden();
}

QPoint at(const QWidget& w, const char* name) {
    return child<QWidget>(w, name)->pos();
}

QString score(const QWidget& w) {
    return child<QLabel>(w, "lbPontos")->text();
}

// Object names of the eleven timers; both allTimers and the fixture walk this list, so a timer
// left out of it is neither checked nor stopped.
const char* const kTimers[] = {"Movimentar",     "Sorrir",         "Monstro_1",
                               "Monstro_2",      "MonstroV",       "SorrirMonstro1",
                               "SorrirMonstro2", "SorrirMonstrov", "RandomMonstro1",
                               "RandomMonstro2", "RandomMonstroV"};

// Returns false at the first timer whose running state differs from active, so true means every
// listed timer matches.
bool allTimers(const QWidget& w, bool active) {
    for (const char* name : kTimers)
        if (child<QTimer>(w, name)->isActive() != active)
            return false;
    return true;
}

// The window with its draws scripted and its timers stopped once checked to
// run: the test steps each timer's handler itself.
struct Game {
    // Declared before w so that it is built first: w's constructor receives a lambda holding this
    // shared pointer, and the test's later writes to draws reach that same queue.
    std::shared_ptr<std::deque<int>> draws = std::make_shared<std::deque<int>>();
    TfmFolks w;
    explicit Game(const GameSetup& setup = GameSetup::opening())
        : w(
              nullptr,
              [q = draws] {
                  // An empty queue yields 0 instead of failing, so tests that script nothing let
                  // the window draw freely.
                  if (q->empty())
                      return 0;
                  const int n = q->front();
                  q->pop_front();
                  return n;
              },
              setup) {
        // The timers are checked before they are stopped, because afterwards no handler runs
        // unless the test calls it, which keeps every result independent of wall-clock time.
        EXPECT_TRUE(allTimers(w, true)) << "the game runs from the moment the window opens";
        for (const char* name : kTimers)
            child<QTimer>(w, name)->stop();
    }
};

TEST(TfmFolks, OpensRunningWithEveryPieceAndFruitOnTheBoard) {
    Game g;
    const TfmFolks& w = g.w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvaldi Sistemas Inteligentes"));
    EXPECT_EQ(child<QWidget>(w, "Panel1")->size(), QSize(385, 300));

    const struct {
        const char* name;
        int ms;
    } intervals[] = {{"Movimentar", 100},     {"Sorrir", 300},         {"Monstro_1", 100},
                     {"Monstro_2", 100},      {"MonstroV", 100},       {"SorrirMonstro1", 300},
                     {"SorrirMonstro2", 300}, {"SorrirMonstrov", 300}, {"RandomMonstro1", 500},
                     {"RandomMonstro2", 600}, {"RandomMonstroV", 600}};
    // Each timer's interval is compared by name: the player and monster moves every 100 ms, the
    // pictures every 300 ms, and the direction draws every 500 or 600 ms.
    for (const auto& t : intervals)
        EXPECT_EQ(child<QTimer>(w, t.name)->interval(), t.ms) << t.name;

    EXPECT_FALSE(shown(w, "Image1"));
    EXPECT_FALSE(shown(w, "Image2"));
    EXPECT_TRUE(shown(w, "Image3"));
    // All three mouth frames move together, as the player tick test shows, so Image1's place is
    // the player's start cell, row 8 column 1, even while it is hidden.
    EXPECT_EQ(at(w, "Image1"), QPoint(5, 263));
    EXPECT_TRUE(shown(w, "Monstro1"));
    EXPECT_FALSE(shown(w, "Monstro2"));
    EXPECT_EQ(at(w, "Monstro2"), QPoint(347, 5));
    EXPECT_TRUE(shown(w, "Monstro3a"));
    EXPECT_TRUE(shown(w, "Monstro3b"));
    EXPECT_EQ(at(w, "Monstro3b"), QPoint(5, 5));
    EXPECT_TRUE(shown(w, "MonstroV1"));
    EXPECT_FALSE(shown(w, "MonstroV2"));
    EXPECT_EQ(at(w, "MonstroV1"), QPoint(347, 263));
    for (const char* name : {"Fruta1_1", "Fruta2_9", "fruta4_5", "fruta8_1", "Fruta8_5", "fruta8_6",
                             "fruta8_10", "Fruta7_9"})
        EXPECT_TRUE(shown(w, name)) << name;
    EXPECT_EQ(at(w, "Fruta2_9"), QPoint(309, 43));
    // The pattern accepts both capitalisations used by the fruit labels; 80 is one label per cell
    // of the 8-row, 10-column board.
    EXPECT_EQ(
        w.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^[Ff]ruta\\d+_\\d+$"))).size(),
        80);
    // A fresh score shows five zeros, while a nonzero score is written without padding, as in the
    // "5" after the first tick.
    EXPECT_EQ(score(w), QStringLiteral("00000"));

    QAction* novo = child<QAction>(w, "Novo1");
    QAction* sair = child<QAction>(w, "Sair1");
    EXPECT_EQ(novo->text(), QStringLiteral("&Novo"));
    EXPECT_EQ(novo->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(sair->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
}

TEST(TfmFolks, ArrowsAndDigitsSteerAndFiveStops) {
    Game g;
    const struct {
        Qt::Key key;
        Direction direction;
    } keys[] = {{Qt::Key_Up, Direction::Up},       {Qt::Key_5, Direction::None},
                {Qt::Key_Down, Direction::Down},   {Qt::Key_Left, Direction::Left},
                {Qt::Key_Right, Direction::Right}, {Qt::Key_8, Direction::Up},
                {Qt::Key_2, Direction::Down},      {Qt::Key_4, Direction::Left},
                {Qt::Key_6, Direction::Right},     {Qt::Key_5, Direction::None}};
    for (const auto& k : keys) {
        QTest::keyClick(&g.w, k.key);
        EXPECT_EQ(g.w.game().player().direction, k.direction) << k.key;
    }
    // KeypadModifier checks that keys sent from the numeric keypad steer the same way as the digit
    // row.
    QTest::keyClick(&g.w, Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(g.w.game().player().direction, Direction::Right) << "the keypad too";
}

TEST(TfmFolks, PlayerTickEatsScoresAndMovesAllThreeMouthFrames) {
    Game g;
    TfmFolks& w = g.w;
    QTest::keyClick(&w, Qt::Key_Up);
    // From the start cell at (5, 263) with Up pressed, one tick eats fruta8_1 for 5 points and
    // moves the player one 5-pixel step up to (5, 258).
    w.MovimentarTimer();
    EXPECT_EQ(score(w), QStringLiteral("5"));
    EXPECT_FALSE(shown(w, "fruta8_1"));
    for (const char* frame : {"Image1", "Image2", "Image3"})
        EXPECT_EQ(at(w, frame), QPoint(5, 258)) << frame;

    // Image3 shows first, so the cycle runs 1, 2, 3, 2, and each SorrirTimer call leaves exactly
    // one frame shown.
    const char* const expected[] = {"Image1", "Image2", "Image3", "Image2"};
    for (const char* want : expected) {
        w.SorrirTimer();
        for (const char* frame : {"Image1", "Image2", "Image3"})
            EXPECT_EQ(shown(w, frame), std::string(frame) == want) << want;
    }

    w.SorrirMonstroTimer(1); // the first changes nothing
    EXPECT_TRUE(shown(w, "Monstro3a") && shown(w, "Monstro3b"));
    // From the second call on, monster index 1 alternates between showing only Monstro3a and only
    // Monstro3b.
    w.SorrirMonstroTimer(1);
    EXPECT_TRUE(shown(w, "Monstro3a"));
    EXPECT_FALSE(shown(w, "Monstro3b"));
    w.SorrirMonstroTimer(1);
    EXPECT_FALSE(shown(w, "Monstro3a"));
    EXPECT_TRUE(shown(w, "Monstro3b"));
}

TEST(TfmFolks, CaughtStopsEverythingAndNovoStartsAgain) {
    Game g;
    TfmFolks& w = g.w;
    *g.draws = {3, 1}; // monster 1 draws right (walled: stays), monster 3 left
    // The argument is a zero-based monster index, so these two calls take the queued 3 and then 1.
    w.RandomMonstroTimer(0);
    w.RandomMonstroTimer(2);
    // The player never moves, so the monster at index 2 walks left along row 8 until it reaches
    // him on the start cell; the 200-pass bound limits the loop.
    for (int i = 0; i < 200 && !w.game().isOver(); ++i) {
        w.MovimentarTimer();
        w.MonstroTimer(2);
        w.MonstroTimer(0);
    }
    ASSERT_TRUE(w.game().isOver());
    // Game over stops every listed timer and hides all three mouth frames, while the score keeps
    // the 5 from the start cell.
    EXPECT_TRUE(allTimers(w, false));
    for (const char* frame : {"Image1", "Image2", "Image3"})
        EXPECT_FALSE(shown(w, frame)) << frame;
    EXPECT_EQ(score(w), QStringLiteral("5"));
    EXPECT_TRUE(shown(w, "MonstroV1"));
    EXPECT_EQ(at(w, "MonstroV1"), QPoint(5, 263));
    EXPECT_TRUE(shown(w, "fruta8_10")) << "monsters eat nothing";

    // Novo restarts every timer and resets the score and the player, but the start cell's fruit,
    // already eaten, stays hidden in the new game.
    child<QAction>(w, "Novo1")->trigger();
    EXPECT_TRUE(allTimers(w, true));
    EXPECT_EQ(score(w), QStringLiteral("00000"));
    EXPECT_FALSE(shown(w, "fruta8_1"));
    EXPECT_EQ(at(w, "Image2"), QPoint(5, 263));
    EXPECT_EQ(at(w, "Monstro1"), QPoint(347, 5));
    EXPECT_EQ(at(w, "MonstroV2"), QPoint(5, 263)) << "monster 3 stays where it caught him";
}

// With only the start fruit on the board, the first player tick clears the level; the window then
// copies the game's shorter monster tick, 20 ms less 10 giving 10 ms, into the three monster
// timers and leaves the other intervals alone.
TEST(TfmFolks, LevelClearShortensTheThreeMonsterTimersOnly) {
    GameSetup s = GameSetup::opening();
    for (auto& row : s.fruit)
        row.fill(false);
    s.fruit[7][0] = true; // only the start cell's, which the first tick eats
    s.monsterTickMs = 20;
    Game g(s);
    for (const char* name : {"Monstro_1", "Monstro_2", "MonstroV"})
        EXPECT_EQ(child<QTimer>(g.w, name)->interval(), 20) << name;
    g.w.MovimentarTimer();
    for (const char* name : {"Monstro_1", "Monstro_2", "MonstroV"})
        EXPECT_EQ(child<QTimer>(g.w, name)->interval(), 10) << name;
    EXPECT_EQ(child<QTimer>(g.w, "Movimentar")->interval(), 100);
    EXPECT_EQ(child<QTimer>(g.w, "RandomMonstro1")->interval(), 500);
    // The cleared board is refilled except for the start cell, and the score of 5 carries into the
    // new level.
    EXPECT_TRUE(shown(g.w, "Fruta1_1"));
    EXPECT_FALSE(shown(g.w, "fruta8_1"));
    EXPECT_EQ(score(g.w), QStringLiteral("5"));
}

TEST(TfmFolks, SairClosesTheWindow) {
    Game g;
    g.w.show();
    ASSERT_TRUE(g.w.isVisible());
    child<QAction>(g.w, "Sair1")->trigger();
    EXPECT_FALSE(g.w.isVisible());
}

TEST(TfmFolks, ShortcutsF2AndCtrlXFromTheBoard) {
    Game g;
    g.w.show();
    // The window is made active first, so that its F2 and Ctrl+X shortcuts, which fire only in an
    // active window, are delivered.
    QApplication::setActiveWindow(&g.w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g.w));
    // One tick scores 5, so F2's reset to five zeros can be seen.
    g.w.MovimentarTimer();
    ASSERT_EQ(score(g.w), QStringLiteral("5"));
    QTest::keyClick(&g.w, Qt::Key_F2);
    EXPECT_EQ(score(g.w), QStringLiteral("00000"));
    QTest::keyClick(&g.w, Qt::Key_Escape);
    EXPECT_TRUE(g.w.isVisible()) << "Escape is no way out of the game";
    QTest::keyClick(&g.w, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(g.w.isVisible());
}

TEST(TfmFolks, RegisteredForTheAboutWindow) {
    ui::registerWindow(QString::fromLatin1(ui::kTfmFolks), {});
    registerGameWindows();
    EXPECT_TRUE(ui::hasWindow(QString::fromLatin1(ui::kTfmFolks)));
}

} // namespace
} // namespace keldo::game

/*
 * Checks the maze rules with no window: the pixel grid and how a position is recognised as a cell,
 * the wall map, the single 5-pixel step of a piece, and MazeGame's ticks for eating, scoring,
 * capture, level clears, new games and picture cycles. Monster directions come from a DrawSource;
 * ScriptedDraws swaps in a queue the test fills and fails on any draw it did not script, so the
 * test chooses every direction a monster takes. Monsters are addressed by zero-based index, while
 * the comments number them from 1. Each test calls the ticks itself, in the order its rule needs.
 */
#include "game/maze_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

namespace keldo::game {
namespace {

// Draws taken from a script, so a test decides every direction a monster draws.
struct ScriptedDraws {
    // Shared with every lambda that source() returns, so values pushed after the game has taken
    // its source are still drawn.
    std::shared_ptr<std::deque<int>> left = std::make_shared<std::deque<int>>();
    DrawSource source() const {
        return [q = left] {
            // An unscripted draw is recorded as a failure and answered with 0, so the test runs on
            // and reports the rest.
            EXPECT_FALSE(q->empty()) << "a draw nobody scripted";
            if (q->empty())
                return 0;
            const int n = q->front();
            q->pop_front();
            return n;
        };
    }
};

// Draws map to directions by their two lowest bits, so 4996, remainder 0 by 4, is up, and 4999,
// remainder 3, is right.
constexpr int kDrawUp = 0;
constexpr int kDrawLeft = 1;
constexpr int kDrawDown = 2;
constexpr int kDrawRight = 3;

// Puts a piece exactly on a cell's corner with that cell already recognised, as a setup would
// place it.
Piece pieceOn(Cell cell, Direction direction) {
    Piece p;
    p.cell = cell;
    p.position = cellPosition(cell);
    p.direction = direction;
    return p;
}

// Player ticks until the player's cell is `cell`; false when it never gets there.
bool tickPlayerTo(MazeGame& game, Cell cell, int maxTicks = 200) {
    // The cell is compared before each tick, so a player already there returns true at once, and
    // game over ends the search early.
    for (int i = 0; i < maxTicks && !game.isOver(); ++i) {
        if (game.player().cell == cell)
            return true;
        game.playerTick();
    }
    return game.player().cell == cell;
}

TEST(MazeGrid, EdgesAndRecognitionRanges) {
    // Columns are 38 pixels apart; rows are too, except for 34 between rows 2 and 3 and between
    // rows 6 and 7 (43 to 77, 191 to 225).
    const int lefts[] = {5, 43, 81, 119, 157, 195, 233, 271, 309, 347};
    const int tops[] = {5, 43, 77, 115, 153, 191, 225, 263};
    for (int c = 1; c <= kColumns; ++c)
        EXPECT_EQ(columnLeft(c), lefts[c - 1]) << c;
    for (int r = 1; r <= kRows; ++r)
        EXPECT_EQ(rowTop(r), tops[r - 1]) << r;

    // Every cell's corner is recognised as that cell, whatever came before.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c)
            EXPECT_EQ(recogniseCell(cellPosition({r, c}), {1, 1}), (Cell{r, c}));

    // Each case gives a position, the cell held before, and the result recogniseCell must return;
    // row and column are recognised separately, and a coordinate outside every range keeps that
    // part of the previous cell.
    struct Case {
        Position at;
        Cell previous;
        Cell expected;
    };
    const Case cases[] = {
        {{14, 15}, {4, 4}, {1, 1}},    // last pixel of both first ranges
        {{15, 16}, {4, 4}, {4, 4}},    // just past them: between cells, both parts kept
        {{30, 29}, {2, 7}, {2, 2}},    // column 2 starts at 30, row 2 only at 30
        {{100, 200}, {3, 3}, {6, 3}},  // left in the gap after column 3: column kept
        {{352, 265}, {1, 1}, {8, 10}}, // the far ends of the last ranges
        {{353, 266}, {5, 5}, {5, 5}},  // beyond them
        {{-3, -3}, {2, 9}, {2, 9}},    // off the board
    };
    // For {100, 200}, top 200, just past row 6's top of 191, is recognised as row 6, while left
    // 100 falls after column 3's range, so the result is (6, 3).
    for (const Case& k : cases)
        EXPECT_EQ(recogniseCell(k.at, k.previous), k.expected) << k.at.left << "," << k.at.top;
}

TEST(MazeGrid, WallsAgreeFromBothSidesAndCloseTheBorder) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            const Cell cell{r, c};
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            // Direction::None is never blocked, so a resting piece never counts as walled.
            EXPECT_FALSE(blocks(cell, Direction::None));
            if (r == 1) {
                EXPECT_TRUE(blocks(cell, Direction::Up));
            } else {
                // A wall between two neighbours must read the same from both sides, and the outer
                // rows and columns must be closed.
                EXPECT_EQ(blocks(cell, Direction::Up), blocks({r - 1, c}, Direction::Down));
            }
            if (r == kRows) {
                EXPECT_TRUE(blocks(cell, Direction::Down));
            }
            if (c == 1) {
                EXPECT_TRUE(blocks(cell, Direction::Left));
            } else {
                EXPECT_EQ(blocks(cell, Direction::Left), blocks({r, c - 1}, Direction::Right));
            }
            if (c == kColumns) {
                EXPECT_TRUE(blocks(cell, Direction::Right));
            }
        }
    // A few cells read straight from the map.
    EXPECT_TRUE(blocks({3, 5}, Direction::Right));
    EXPECT_FALSE(blocks({3, 5}, Direction::Up));
    EXPECT_TRUE(blocks({4, 2}, Direction::Down));
    EXPECT_FALSE(blocks({4, 2}, Direction::Up));
    EXPECT_TRUE(blocks({8, 1}, Direction::Down));
    EXPECT_FALSE(blocks({8, 1}, Direction::Up));
}

// stepPiece moves a piece 5 pixels and snaps the other coordinate onto the cell's row or column. A
// piece at or past a border is pulled back to the edge, with its direction cleared except in the
// upward-step case. Against a wall, the piece returns to its cell's corner and keeps its
// direction.
TEST(MazeStep, EveryDirectionAtTheEdgesAgainstWallsAndFree) {
    struct Case {
        const char* what;
        Cell cell;
        Position from;
        Direction direction;
        Position to;
        Direction after;
    };
    using D = Direction;
    // Worked case: moving up freely from (160, 77) on cell (3, 5) snaps left to column 5's 157 and
    // takes top 5 pixels up to 72.
    const Case cases[] = {
        {"up beyond the top", {1, 4}, {119, 3}, D::Up, {119, 5}, D::None},
        {"up, a step would leave the board: direction kept",
         {2, 4},
         {119, 8},
         D::Up,
         {119, 5},
         D::Up},
        {"up against a wall: back on the cell", {1, 4}, {119, 13}, D::Up, {119, 5}, D::Up},
        {"up, free: left put on the column", {3, 5}, {160, 77}, D::Up, {157, 72}, D::Up},
        {"down beyond the bottom", {8, 4}, {119, 264}, D::Down, {119, 263}, D::None},
        {"down, a step would leave the board", {7, 4}, {119, 260}, D::Down, {119, 263}, D::None},
        {"down against a wall", {4, 2}, {43, 120}, D::Down, {43, 115}, D::Down},
        {"down, free", {1, 1}, {7, 5}, D::Down, {5, 10}, D::Down},
        {"left beyond the edge", {3, 1}, {4, 77}, D::Left, {5, 77}, D::None},
        {"left, a step would leave the board", {3, 1}, {8, 77}, D::Left, {5, 77}, D::None},
        {"left against a wall", {3, 6}, {200, 77}, D::Left, {195, 77}, D::Left},
        {"left, free: top put on the row", {3, 5}, {157, 80}, D::Left, {152, 77}, D::Left},
        {"right beyond the edge", {5, 10}, {348, 153}, D::Right, {347, 153}, D::None},
        {"right, a step would leave the board", {5, 10}, {345, 153}, D::Right, {347, 153}, D::None},
        {"right against a wall", {3, 5}, {157, 77}, D::Right, {157, 77}, D::Right},
        {"right, free", {4, 1}, {5, 115}, D::Right, {10, 115}, D::Right},
        {"no direction", {3, 5}, {160, 80}, D::None, {160, 80}, D::None},
    };
    for (const Case& k : cases) {
        // Aggregate order is position, cell, direction.
        Piece p{k.from, k.cell, k.direction};
        stepPiece(p);
        EXPECT_EQ(p.position, k.to) << k.what;
        EXPECT_EQ(p.direction, k.after) << k.what;
        EXPECT_EQ(p.cell, k.cell) << k.what << ": a step never recognises the cell";
    }
}

TEST(MazeGame, UpFromTheStartRunsStraightToTheTopLeftCellAndRests) {
    ScriptedDraws draws;
    MazeGame game(draws.source());
    // Monster 2 starts on (1, 1): it goes right first, out of the way.
    draws.left->push_back(kDrawRight);
    game.chooseDirection(1);
    // Eight 5-pixel steps move it from left 5 to 45, past column 2's left of 43, so it is
    // recognised on (1, 2) and is out of column 1.
    for (int i = 0; i < 8; ++i)
        game.monsterTick(1);
    ASSERT_EQ(game.monster(1).cell, (Cell{1, 2}));

    game.setPlayerDirection(Direction::Up);
    // 80 ticks give 400 pixels, more than the 258 from top 263 to top 5, so the player arrives and
    // then rests against the top border; left never leaves 5.
    for (int i = 0; i < 80; ++i) {
        game.playerTick();
        ASSERT_EQ(game.player().position.left, 5) << "tick " << i;
    }
    EXPECT_FALSE(game.isOver());
    EXPECT_EQ(game.player().cell, (Cell{1, 1}));
    EXPECT_EQ(game.player().position, (Position{5, 5}));
    EXPECT_EQ(game.score(), 8 * kScoreFruit); // the eight fruits of column 1
    for (int r = 1; r <= kRows; ++r)
        EXPECT_FALSE(game.fruitShown({r, 1})) << r;
    EXPECT_TRUE(game.fruitShown({1, 2}));
}

TEST(MazeGame, RightIsWalledOnRowThreeColumnFiveAndUpIsFree) {
    GameSetup s = GameSetup::opening();
    s.player = pieceOn({3, 5}, Direction::Right);
    MazeGame game(ScriptedDraws().source(), s);
    for (int i = 0; i < 5; ++i)
        game.playerTick();
    // Walled to the right, five ticks leave the player on the corner of (3, 5) with Right still
    // set, so only a new direction moves it on.
    EXPECT_EQ(game.player().position, cellPosition({3, 5}));
    EXPECT_EQ(game.player().direction, Direction::Right);

    game.setPlayerDirection(Direction::Up);
    game.playerTick();
    EXPECT_EQ(game.player().position, (Position{157, 72}));
    EXPECT_TRUE(tickPlayerTo(game, {2, 5}));
}

TEST(MazeGame, BigFruitIsWorthFifteenAndOnlyOnce) {
    // The four big fruits sit on rows 2 and 7, columns 2 and 9; the other cells checked are worth
    // the plain score.
    for (Cell big : {Cell{2, 2}, Cell{2, 9}, Cell{7, 2}, Cell{7, 9}})
        EXPECT_EQ(fruitPoints(big), kScoreBigFruit);
    for (Cell small : {Cell{1, 1}, Cell{2, 3}, Cell{8, 1}, Cell{8, 10}, Cell{7, 8}})
        EXPECT_EQ(fruitPoints(small), kScoreFruit);

    // Up column 1 to row 4, right into (4, 2), up to (2, 2).
    MazeGame game(ScriptedDraws().source());
    game.setPlayerDirection(Direction::Up);
    ASSERT_TRUE(tickPlayerTo(game, {4, 1}));
    game.setPlayerDirection(Direction::Right);
    ASSERT_TRUE(tickPlayerTo(game, {4, 2}));
    game.setPlayerDirection(Direction::Up);
    ASSERT_TRUE(tickPlayerTo(game, {3, 2})); // the tick that finds a cell eats its fruit
    const int before = game.score();
    ASSERT_TRUE(tickPlayerTo(game, {2, 2}));
    EXPECT_EQ(game.score(), before + kScoreBigFruit);
    // Walled above, the player rests on (2, 2): its fruit is gone.
    for (int i = 0; i < 10; ++i)
        game.playerTick();
    EXPECT_EQ(game.player().cell, (Cell{2, 2}));
    EXPECT_EQ(game.score(), before + kScoreBigFruit);
    // Seven plain fruits, (8, 1) up to (4, 1) and then (4, 2) and (3, 2), plus the big one at (2,
    // 2).
    EXPECT_EQ(game.score(), 7 * kScoreFruit + kScoreBigFruit);
}

TEST(MazeGame, DrawnDirectionsAndWalledOnesKeepThePresentOne) {
    ScriptedDraws draws;
    MazeGame game(draws.source());
    // Monster 3 on (8, 10): down and right are walled.
    EXPECT_EQ(game.monster(2).direction, Direction::None);
    *draws.left = {kDrawDown, kDrawRight};
    // Down and right are both walled at (8, 10), so neither draw replaces the None the monster
    // started with, and the tick leaves it on its corner.
    game.chooseDirection(2);
    game.chooseDirection(2);
    EXPECT_EQ(game.monster(2).direction, Direction::None);
    game.monsterTick(2);
    EXPECT_EQ(game.monster(2).position, cellPosition({8, 10}));

    // Only the two lowest bits count: 4996 is up.
    *draws.left = {4996};
    game.chooseDirection(2);
    EXPECT_EQ(game.monster(2).direction, Direction::Up);
    // From top 263 to 5 is 258 pixels, 52 steps, so 80 ticks run the monster up column 10 and
    // leave it resting on (1, 10).
    for (int i = 0; i < 80; ++i)
        game.monsterTick(2);
    EXPECT_EQ(game.monster(2).cell, (Cell{1, 10}));
    EXPECT_EQ(game.monster(2).position, cellPosition({1, 10}));

    // Against the top-right corner: up and right are walled, so it stays put.
    *draws.left = {kDrawRight, 4999, kDrawUp};
    // Right, 4999 (also right) and up are all walled there, so the direction stays Up and none of
    // the three ticks moves it.
    for (int i = 0; i < 3; ++i) {
        game.chooseDirection(2);
        game.monsterTick(2);
    }
    EXPECT_EQ(game.monster(2).direction, Direction::Up);
    EXPECT_EQ(game.monster(2).position, cellPosition({1, 10}));

    *draws.left = {kDrawLeft};
    game.chooseDirection(2);
    game.monsterTick(2);
    EXPECT_EQ(game.monster(2).direction, Direction::Left);
    // Left is free: one 5-pixel step from 347 gives 342.
    EXPECT_EQ(game.monster(2).position, (Position{342, 5}));
}

TEST(MazeGame, MonsterTickShortensByTenEachLevelDownToTheFloor) {
    // A board with only the fruit under the player: one tick clears the level.
    int tickMs = kMonsterTickMs;
    // Each round builds a fresh game with the tick the last one left, so twelve clears take it
    // down by 10 per clear until the floor holds it.
    for (int clear = 1; clear <= 12; ++clear) {
        GameSetup s = GameSetup::opening();
        for (auto& row : s.fruit)
            row.fill(false);
        // Indices are zero-based: fruit[3][4] is cell (4, 5), where the player stands.
        s.fruit[3][4] = true;
        s.player = pieceOn({4, 5}, Direction::None);
        s.monsterTickMs = tickMs;
        s.score = 100;
        MazeGame game(ScriptedDraws().source(), s);
        game.playerTick();
        tickMs = game.monsterTickMs();
        EXPECT_EQ(tickMs, std::max(kMonsterTickMs - 10 * clear, kMonsterTickFloorMs)) << clear;
        EXPECT_EQ(game.score(), 105) << "the level goes on with the score";
        EXPECT_EQ(game.level(), 2);
        // After a clear, every cell is refilled except the start cell, so 79 of the 80 fruits are
        // shown, including the one on the player's own cell.
        EXPECT_EQ(game.fruitLeft(), kRows * kColumns - 1);
        EXPECT_FALSE(game.fruitShown(kPlayerStart));
        EXPECT_TRUE(game.fruitShown({4, 5})) << "the player's cell is filled again too";
        EXPECT_FALSE(game.isOver());
    }
    EXPECT_EQ(tickMs, kMonsterTickFloorMs);
}

TEST(MazeGame, PlayerStandingStillIsCaughtByTheMonsterThatReachesHisCell) {
    ScriptedDraws draws;
    MazeGame game(draws.source());
    *draws.left = {kDrawLeft};
    game.chooseDirection(2); // monster 3 runs left along row 8
    int ticks = 0;
    // The player never leaves the start cell, and the monster is not ticked once a player tick has
    // ended the game.
    while (!game.isOver() && ticks < 200) {
        game.playerTick();
        if (!game.isOver())
            game.monsterTick(2);
        ++ticks;
    }
    ASSERT_TRUE(game.isOver());
    EXPECT_EQ(game.monster(2).cell, kPlayerStart);
    EXPECT_EQ(game.player().position, cellPosition(kPlayerStart));
    EXPECT_EQ(game.mouthFrame(), 0) << "the player is hidden";
    // The score is the start cell's fruit alone, since the player never moved.
    EXPECT_EQ(game.score(), kScoreFruit);
    EXPECT_EQ(game.fruitLeft(), kRows * kColumns - 1) << "fruit stays";
}

// The player and monster index 1 share (7, 1): one tick eats that fruit, moves the player down
// from 225 to 230, and still ends the game.
TEST(MazeGame, TheTickThatEndsTheGameStillEatsAndMoves) {
    GameSetup s = GameSetup::opening();
    s.monsters[1] = pieceOn({7, 1}, Direction::None);
    s.player = pieceOn({7, 1}, Direction::Down);
    MazeGame game(ScriptedDraws().source(), s);
    game.playerTick();
    EXPECT_TRUE(game.isOver());
    EXPECT_EQ(game.score(), kScoreFruit);
    EXPECT_FALSE(game.fruitShown({7, 1}));
    EXPECT_EQ(game.player().position, (Position{5, 230}));
}

TEST(MazeGame, StartFruitIsEatenFirstThenHiddenAfterANewGame) {
    ScriptedDraws draws;
    MazeGame game(draws.source());
    EXPECT_EQ(game.fruitLeft(), kRows * kColumns);
    // The first tick eats the start fruit even with no direction set.
    game.playerTick();
    EXPECT_EQ(game.score(), kScoreFruit);
    EXPECT_FALSE(game.fruitShown(kPlayerStart));

    // Move things about, then start again.
    game.setPlayerDirection(Direction::Up);
    *draws.left = {kDrawLeft, kDrawRight, kDrawUp};
    game.chooseDirection(0);
    game.chooseDirection(1);
    game.chooseDirection(2);
    for (int i = 0; i < 12; ++i) {
        game.playerTick();
        for (int m = 0; m < MazeGame::kMonsters; ++m)
            game.monsterTick(m);
    }
    const Piece second = game.monster(1);
    const Piece third = game.monster(2);
    ASSERT_NE(second.position, cellPosition(kMonsterStart[1]));

    // newGame resets the score, the over flag, the player's place and cell, and the first monster.
    // It leaves the other two monsters and the player's direction as they were, and refills the
    // fruit except on the start cell.
    game.newGame();
    EXPECT_EQ(game.score(), 0);
    EXPECT_FALSE(game.isOver());
    EXPECT_EQ(game.player().position, cellPosition(kPlayerStart));
    EXPECT_EQ(game.player().cell, kPlayerStart);
    EXPECT_EQ(game.player().direction, Direction::Up) << "the player's direction is kept";
    EXPECT_EQ(game.monster(0).position, cellPosition(kMonsterStart[0]));
    EXPECT_EQ(game.monster(0).cell, kMonsterStart[0]);
    EXPECT_EQ(game.monster(1).position, second.position);
    EXPECT_EQ(game.monster(1).direction, second.direction);
    EXPECT_EQ(game.monster(2).position, third.position);
    EXPECT_EQ(game.fruitLeft(), kRows * kColumns - 1);
    EXPECT_FALSE(game.fruitShown(kPlayerStart));

    game.setPlayerDirection(Direction::None);
    // With the start fruit hidden, a tick on the start cell scores nothing.
    game.playerTick();
    EXPECT_EQ(game.score(), 0);
}

TEST(MazeGame, NewGameAfterGameOverRunsAgainAndKeepsTheMonsterTick) {
    GameSetup s = GameSetup::opening();
    s.monsterTickMs = 40;
    // Monster index 1 starts on the player's cell, so the first player tick ends the game.
    s.monsters[1] = pieceOn(kPlayerStart, Direction::None);
    MazeGame game(ScriptedDraws().source(), s);
    game.playerTick();
    ASSERT_TRUE(game.isOver());
    game.newGame();
    EXPECT_FALSE(game.isOver());
    // newGame keeps the monster tick given in the setup instead of restoring a default.
    EXPECT_EQ(game.monsterTickMs(), 40);
    // Monster 2 still stands on the start cell: the next tick ends it again.
    game.playerTick();
    EXPECT_TRUE(game.isOver());
}

TEST(MazeGame, MouthAndMonsterPictureCycles) {
    MazeGame game(ScriptedDraws().source());
    // The mouth starts on frame 3 and then cycles 1, 2, 3, 2; frame 0 means the player is hidden,
    // as the capture test checks.
    EXPECT_EQ(game.mouthFrame(), 3);
    int frames[8];
    for (int& f : frames) {
        game.mouthTick();
        f = game.mouthFrame();
    }
    const int expected[8] = {1, 2, 3, 2, 1, 2, 3, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frames[i], expected[i]) << i;

    EXPECT_EQ(game.monsterShown(0), Shown::First);
    EXPECT_EQ(game.monsterShown(1), Shown::Both);
    EXPECT_EQ(game.monsterShown(2), Shown::First);
    // Each monster keeps its own picture state, and index 1 starts with both pictures shown.
    game.monsterPictureTick(1);
    EXPECT_EQ(game.monsterShown(1), Shown::Both) << "the first tick changes nothing";
    const Shown cycle[4] = {Shown::First, Shown::Second, Shown::First, Shown::Second};
    for (Shown want : cycle) {
        game.monsterPictureTick(1);
        EXPECT_EQ(game.monsterShown(1), want);
    }
    EXPECT_EQ(game.monsterShown(0), Shown::First) << "each monster has its own cycle";
}

TEST(MazeGame, ClockSeededDrawsStayBelowTheLimitAndVary) {
    DrawSource draws = clockSeededDraws();
    // Starting low at the limit and high below zero lets the first draw set both.
    int low = kDrawLimit, high = -1;
    for (int i = 0; i < 200; ++i) {
        const int n = draws();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, kDrawLimit);
        low = std::min(low, n);
        high = std::max(high, n);
    }
    // Across 200 draws the source must return more than one value.
    EXPECT_LT(low, high);
}

} // namespace
} // namespace keldo::game

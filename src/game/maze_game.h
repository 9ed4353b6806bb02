// The maze game behind the About window, without any window: a 10 x 8 grid of
// walled cells, a player who eats the fruit of every cell, three monsters who
// wander on their own. Nothing here runs by itself: the window's timers call
// the ticks, and tests call them one by one.
//
//   MazeGame game;                       // running, player on (8, 1)
//   game.setPlayerDirection(Direction::Up);
//   game.playerTick();                   // eats, scores, maybe next level, moves
//   game.monsterTick(0);
//   if (game.isOver()) ... stop the timers, hide the player
//
// Positions are the left and top of a piece's 32 x 32 picture on the board, in
// pixels; cells are (row 1-8, column 1-10).
#pragma once

#include <array>
#include <functional>

namespace keldo::game {

inline constexpr int kRows = 8;
inline constexpr int kColumns = 10;
inline constexpr int kCellSize = 32;
inline constexpr int kStep = 5;

// The timers of the window, in milliseconds.
inline constexpr int kPlayerTickMs = 100;
inline constexpr int kAnimationMs = 300;
inline constexpr int kMonsterTickMs = 100;
inline constexpr int kMonster1ChoiceMs = 500;
inline constexpr int kOtherMonstersChoiceMs = 600;
// Each level clear makes the monsters' tick this much shorter, down to the
// floor: at 0 ms they would stand still and a 0 ms timer would spin.
inline constexpr int kMonsterTickShorteningMs = 10;
inline constexpr int kMonsterTickFloorMs = 10;

// A draw is below this; its two lowest bits are the direction.
inline constexpr int kDrawLimit = 5000;

inline constexpr int kScoreFruit = 5;
inline constexpr int kScoreBigFruit = 15;

enum class Direction { None, Up, Down, Left, Right };

struct Cell {
    int row = 1;
    int column = 1;
    bool operator==(const Cell&) const = default;
};

struct Position {
    int left = 0;
    int top = 0;
    bool operator==(const Position&) const = default;
};

// Left edge of a column, top edge of a row (1-based; asserted in range).
int columnLeft(int column);
int rowTop(int row);
Position cellPosition(Cell cell);

// The cell a piece at `position` stands on. Each coordinate is looked up in
// the recognition ranges of the rows and columns; one that falls between two
// ranges (a piece on its way between cells) keeps that part of `previous`.
Cell recogniseCell(Position position, Cell previous);

// Whether the maze (walls and the board's border) keeps a piece on `cell`
// from leaving it towards `direction`. None is never blocked.
bool blocks(Cell cell, Direction direction);

// What the fruit of a cell is worth.
int fruitPoints(Cell cell);

// A piece on the board: where it is, the cell it was last recognised on and
// where it heads.
struct Piece {
    Position position;
    Cell cell;
    Direction direction = Direction::None;
};

// Moves a piece one step of kStep pixels in its direction, the same rule for
// the player and the monsters: a piece is kept inside the board (reaching an
// edge clears its direction, except going up), and a piece whose cell is
// walled in that direction is put back on its cell's corner with its direction
// kept, so it stays against the wall until it turns. A step aligns the other
// coordinate with the cell's row or column, so pieces stay on the lanes.
void stepPiece(Piece& piece);

// The monsters' direction choice draws from this: a number in [0, kDrawLimit).
using DrawSource = std::function<int()>;
// A generator seeded once from the clock.
DrawSource clockSeededDraws();

// Where the pieces start.
inline constexpr Cell kPlayerStart{8, 1};
inline constexpr std::array<Cell, 3> kMonsterStart{{{1, 10}, {1, 1}, {8, 10}}};

using FruitGrid = std::array<std::array<bool, kColumns>, kRows>;

// What a game starts from: where the pieces stand and head, the fruit on the
// board, the score and the monsters' tick. opening() is the window's.
struct GameSetup {
    Piece player;
    std::array<Piece, 3> monsters;
    FruitGrid fruit{};
    int score = 0;
    int monsterTickMs = kMonsterTickMs;

    // Every piece on its start cell without a direction, every fruit shown
    // (the start cell's too: the first tick eats it).
    static GameSetup opening();
};

// Which of a piece's pictures are shown.
enum class Shown { None, First, Second, Both };

// The game.
//
// States and transitions:
//
//   Running --playerTick() finds the player on a monster's cell--> Over
//   Running --newGame()--> Running
//   Over    --newGame()--> Running
//
// Every tick needs Running (the window stops its timers on Over); newGame()
// is taken in either state.
class MazeGame {
public:
    static constexpr int kMonsters = 3;

    explicit MazeGame(DrawSource draws = clockSeededDraws(),
                      const GameSetup& setup = GameSetup::opening());

    // Keys: the player's new direction (None stops him).
    void setPlayerDirection(Direction direction);

    // The player's timer: recognise the player's cell, end the game when a
    // monster is on it (the rest of the tick still runs), eat the cell's
    // fruit, start the next level when the board is empty, take a step.
    void playerTick();
    // A monster's timer: recognise its cell, take a step. Monsters eat
    // nothing and never look for the player.
    void monsterTick(int monster);
    // A monster's direction timer: a drawn direction that the maze blocks on
    // the monster's cell leaves its present direction.
    void chooseDirection(int monster);
    // The player's mouth: frames 1, 2, 3, 2, 1, ...
    void mouthTick();
    // A monster's pictures: the first, then the second, alternately; the
    // first call only starts the cycle.
    void monsterPictureTick(int monster);

    // "&Novo": monster 1 and the player back to their start (directions
    // kept), every fruit but the start cell's back, score 0, running again.
    // Monsters 2 and 3 and the monsters' tick interval stay as they are.
    void newGame();

    bool isOver() const { return state_ == State::Over; }
    int score() const { return score_; }
    int level() const { return level_; }
    int monsterTickMs() const { return monsterTickMs_; }
    const Piece& player() const { return player_; }
    const Piece& monster(int monster) const;
    bool fruitShown(Cell cell) const;
    int fruitLeft() const;
    // The mouth frame shown (1-3), 0 when the player is hidden (game over).
    int mouthFrame() const { return mouthFrame_; }
    Shown monsterShown(int monster) const;

private:
    enum class State { Running, Over };

    void assertRunning() const;
    void showFruitButStart();
    void nextLevel();

    DrawSource draws_;
    State state_ = State::Running;
    int score_ = 0;
    int level_ = 1;
    int monsterTickMs_ = kMonsterTickMs;
    Piece player_;
    std::array<Piece, kMonsters> monsters_;
    FruitGrid fruit_{};
    int mouthPhase_ = 1;
    int mouthFrame_ = 3;
    std::array<int, kMonsters> monsterPhase_{};
    std::array<Shown, kMonsters> monsterShown_{};
};

} // namespace keldo::game

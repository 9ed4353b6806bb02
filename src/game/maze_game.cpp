/*
 * Implements the game core without any window: the board geometry, cell recognition from pixel
 * positions, the maze's closed ways, the step rule shared by all pieces, and the MazeGame state
 * machine. Pieces move in pixels; each tick first recognises the cell a piece stands on from its
 * position, and the walls, the fruit and the collision check all work on those cells. Random
 * direction choices come only through the DrawSource passed in, so tests can supply fixed draws.
 * Clearing a level refills the fruit and shortens the monster tick, which the window reads back
 * after each player tick.
 */
#include "maze_game.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <memory>
#include <random>
#include <string_view>

namespace keldo::game {

namespace {

// The board is not a regular grid: rows 3 and 7 sit 4 pixels higher than a
// regular spacing would put them.
constexpr std::array<int, kColumns> kColumnLeft{5, 43, 81, 119, 157, 195, 233, 271, 309, 347};
constexpr std::array<int, kRows> kRowTop{5, 43, 77, 115, 153, 191, 225, 263};

struct Range {
    int from;
    int to;
};
// Where a coordinate counts as being on a row or column. The ranges leave
// gaps, and the first and last are narrow, so a piece between two cells keeps
// its old cell for a few steps.
constexpr std::array<Range, kRows> kRowRange{
    {{5, 15}, {30, 54}, {68, 87}, {102, 126}, {142, 166}, {179, 200}, {215, 236}, {250, 265}}};
constexpr std::array<Range, kColumns> kColumnRange{{{5, 14},
                                                    {30, 55},
                                                    {69, 94},
                                                    {107, 131},
                                                    {146, 170},
                                                    {185, 208},
                                                    {220, 246},
                                                    {262, 283},
                                                    {298, 322},
                                                    {335, 352}}};

// The ways out of each cell that the maze closes: U up, D down, L left, R
// right, the border included.
constexpr std::array<std::array<std::string_view, kColumns>, kRows> kMazeMap{{
    {"UL", "UD", "UD", "U", "U", "U", "U", "UD", "UD", "UR"},
    {"LR", "UL", "UR", "LR", "LR", "LR", "LR", "UL", "UR", "LR"},
    {"LR", "LR", "DL", "D", "R", "L", "D", "DR", "LR", "LR"},
    {"L", "D", "UD", "UD", "R", "L", "UD", "UD", "D", "R"},
    {"L", "U", "UD", "UD", "R", "L", "UD", "UD", "U", "R"},
    {"LR", "LR", "UL", "U", "R", "L", "U", "UR", "LR", "LR"},
    {"LR", "DL", "DR", "LR", "LR", "LR", "LR", "DL", "DR", "LR"},
    {"DL", "UD", "UD", "D", "D", "D", "D", "UD", "UD", "DR"},
}};

// Cells whose fruit scores kScoreBigFruit instead of kScoreFruit, one near each corner of the
// board.
constexpr std::array<Cell, 4> kBigFruit{{{2, 2}, {2, 9}, {7, 2}, {7, 9}}};

// The edges of the board that a piece's left and top keep within.
constexpr int kMinLeft = 5;
// The largest left and top equal the last column's left and the last row's top, so no piece gets
// past the outer cells.
constexpr int kMaxLeft = 347;
constexpr int kMinTop = 5;
constexpr int kMaxTop = 263;

// Used only inside asserts, which compile away under NDEBUG; hence maybe_unused.
[[maybe_unused]] bool validCell(Cell cell) {
    return cell.row >= 1 && cell.row <= kRows && cell.column >= 1 && cell.column <= kColumns;
}

// Returns the 1-based index of the first range that holds value, or previous when none does: with
// kRowRange, 40 gives row 2, while 20 falls between 15 and 30 and keeps the previous row.
template <std::size_t N> int lookUp(const std::array<Range, N>& ranges, int value, int previous) {
    for (std::size_t i = 0; i < N; ++i)
        if (value >= ranges[i].from && value <= ranges[i].to)
            return static_cast<int>(i) + 1;
    return previous;
}

// Snaps a piece's pixels to its cell's corner and leaves its direction alone.
void putOnCell(Piece& piece) {
    piece.position = cellPosition(piece.cell);
}

} // namespace

int columnLeft(int column) {
    assert(column >= 1 && column <= kColumns);
    return kColumnLeft[static_cast<std::size_t>(column - 1)];
}

int rowTop(int row) {
    assert(row >= 1 && row <= kRows);
    return kRowTop[static_cast<std::size_t>(row - 1)];
}

Position cellPosition(Cell cell) {
    return {columnLeft(cell.column), rowTop(cell.row)};
}

Cell recogniseCell(Position position, Cell previous) {
    return {lookUp(kRowRange, position.top, previous.row),
            lookUp(kColumnRange, position.left, previous.column)};
}

// None needs no letter and is never blocked; each other direction looks for its letter in the
// cell's kMazeMap entry: cell (1, 1) holds "UL", so Up and Left are blocked there while Down and
// Right are open.
bool blocks(Cell cell, Direction direction) {
    assert(validCell(cell));
    char letter = 0;
    switch (direction) {
    case Direction::None:
        return false;
    case Direction::Up:
        letter = 'U';
        break;
    case Direction::Down:
        letter = 'D';
        break;
    case Direction::Left:
        letter = 'L';
        break;
    case Direction::Right:
        letter = 'R';
        break;
    }
    const std::string_view closed =
        kMazeMap[static_cast<std::size_t>(cell.row - 1)][static_cast<std::size_t>(cell.column - 1)];
    return closed.find(letter) != std::string_view::npos;
}

// Any cell not listed in kBigFruit is worth kScoreFruit.
int fruitPoints(Cell cell) {
    for (const Cell& big : kBigFruit)
        if (big == cell)
            return kScoreBigFruit;
    return kScoreFruit;
}

void stepPiece(Piece& piece) {
    Position& p = piece.position;
    switch (piece.direction) {
    case Direction::None:
        return;
    case Direction::Up:
        // Unlike the other three edges, reaching the top keeps the
        // direction: the piece rests there all the same.
        if (p.top < kMinTop) {
            p.top = kMinTop;
            piece.direction = Direction::None;
        } else if (p.top - kStep < kMinTop) {
            // For example, top 8 going up: 8 - 5 = 3 is below 5, so top becomes 5 with Up kept,
            // and every later step clamps it to 5 again.
            p.top = kMinTop;
        } else if (blocks(piece.cell, Direction::Up)) {
            // A wall in the way puts the piece back on its cell's corner with its direction kept,
            // so each further step lands it there again until it turns.
            putOnCell(piece);
        } else {
            // A vertical step sets left to the column's left, which keeps the piece in the
            // column's lane.
            p.left = columnLeft(piece.cell.column);
            p.top -= kStep;
        }
        return;
    case Direction::Down:
        // Stepping past the edge, or starting beyond it, clamps to the edge and clears the
        // direction: top 260 going down would give 265, past 263, so top becomes 263 and the piece
        // stops.
        if (p.top > kMaxTop || p.top + kStep > kMaxTop) {
            p.top = kMaxTop;
            piece.direction = Direction::None;
        } else if (blocks(piece.cell, Direction::Down)) {
            putOnCell(piece);
        } else {
            p.left = columnLeft(piece.cell.column);
            p.top += kStep;
        }
        return;
    case Direction::Left:
        if (p.left < kMinLeft || p.left - kStep < kMinLeft) {
            p.left = kMinLeft;
            piece.direction = Direction::None;
        } else if (blocks(piece.cell, Direction::Left)) {
            putOnCell(piece);
        } else {
            p.top = rowTop(piece.cell.row);
            p.left -= kStep;
        }
        return;
    case Direction::Right:
        if (p.left > kMaxLeft || p.left + kStep > kMaxLeft) {
            p.left = kMaxLeft;
            piece.direction = Direction::None;
        } else if (blocks(piece.cell, Direction::Right)) {
            putOnCell(piece);
        } else {
            p.top = rowTop(piece.cell.row);
            p.left += kStep;
        }
        return;
    }
}

DrawSource clockSeededDraws() {
    // One generator for the whole game, seeded once: reseeding from the clock
    // before every draw gives two monsters whose timers fire in the same
    // millisecond the very same direction, every time.
    auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    // The engine is held in a shared_ptr, so copies of the returned function draw from the same
    // generator; each draw is uniform from 0 to kDrawLimit - 1.
    return [engine] { return std::uniform_int_distribution<int>(0, kDrawLimit - 1)(*engine); };
}

GameSetup GameSetup::opening() {
    GameSetup s;
    // The score, the tick and every direction keep their GameSetup defaults.
    s.player.cell = kPlayerStart;
    putOnCell(s.player);
    for (std::size_t i = 0; i < s.monsters.size(); ++i) {
        s.monsters[i].cell = kMonsterStart[i];
        putOnCell(s.monsters[i]);
    }
    for (auto& row : s.fruit)
        row.fill(true);
    return s;
}

MazeGame::MazeGame(DrawSource draws, const GameSetup& setup)
    : draws_(std::move(draws)), score_(setup.score), monsterTickMs_(setup.monsterTickMs),
      player_(setup.player), monsters_(setup.monsters), fruit_(setup.fruit) {
    assert(draws_);
    assert(validCell(player_.cell));
    // Monster pictures are not part of GameSetup, so every game starts with each monster's first
    // picture shown, apart from the exception below.
    monsterShown_.fill(Shown::First);
    // The second monster opens with both its pictures on.
    monsterShown_[1] = Shown::Both;
}

void MazeGame::assertRunning() const {
    assert(state_ == State::Running);
}

void MazeGame::setPlayerDirection(Direction direction) {
    player_.direction = direction;
}

void MazeGame::playerTick() {
    assertRunning();
    // The cell is recognised from the position left by the previous step, before this tick's own
    // step.
    player_.cell = recogniseCell(player_.position, player_.cell);
    // The check compares cells, not pixels, and uses each monster's cell from that monster's last
    // tick; a second monster on the same cell sets the same state again.
    for (const Piece& m : monsters_)
        if (m.cell == player_.cell) {
            state_ = State::Over;
            mouthFrame_ = 0;
        }
    // A reference into fruit_, so clearing it removes the fruit that showFruit shows.
    bool& fruit = fruit_[static_cast<std::size_t>(player_.cell.row - 1)]
                        [static_cast<std::size_t>(player_.cell.column - 1)];
    if (fruit) {
        fruit = false;
        score_ += fruitPoints(player_.cell);
    }
    // The level ends on the tick that eats the last fruit, and after the refill the start cell
    // stays empty.
    if (fruitLeft() == 0)
        nextLevel();
    // The step always comes last, even on a tick that ended the game or started a level.
    stepPiece(player_);
}

void MazeGame::monsterTick(int monster) {
    assertRunning();
    Piece& m = monsters_.at(static_cast<std::size_t>(monster));
    m.cell = recogniseCell(m.position, m.cell);
    stepPiece(m);
}

void MazeGame::chooseDirection(int monster) {
    assertRunning();
    Piece& m = monsters_.at(static_cast<std::size_t>(monster));
    static constexpr std::array<Direction, 4> kDrawn{Direction::Up, Direction::Left,
                                                     Direction::Down, Direction::Right};
    const int draw = draws_();
    assert(draw >= 0 && draw < kDrawLimit);
    // Only the two lowest bits pick the direction: a draw of 4998 gives 2, which is Down.
    const Direction drawn = kDrawn[static_cast<std::size_t>(draw & 3)];
    // A blocked draw leaves the current direction unchanged.
    if (!blocks(m.cell, drawn))
        m.direction = drawn;
}

void MazeGame::mouthTick() {
    assertRunning();
    // The frame comes from the phase before it advances: phases 1, 2, 3 and 4 give frames 1, 2, 3
    // and 2, and phase 4 wraps round to 1.
    mouthFrame_ = mouthPhase_ == 1 ? 1 : mouthPhase_ == 3 ? 3 : 2;
    mouthPhase_ = mouthPhase_ % 4 + 1;
}

void MazeGame::monsterPictureTick(int monster) {
    assertRunning();
    const auto i = static_cast<std::size_t>(monster);
    int& phase = monsterPhase_.at(i);
    // monsterPhase_ starts at 0, so the first call only sets phase 1 and keeps the pictures shown;
    // the second call shows the first picture.
    switch (phase) {
    case 1:
        monsterShown_[i] = Shown::First;
        phase = 2;
        break;
    case 2:
        monsterShown_[i] = Shown::Second;
        phase = 1;
        break;
    default:
        phase = 1;
        break;
    }
}

// level_, the mouth state and the monster pictures are not reset here.
void MazeGame::newGame() {
    Piece& first = monsters_[0];
    first.cell = kMonsterStart[0];
    putOnCell(first);
    player_.cell = kPlayerStart;
    putOnCell(player_);
    showFruitButStart();
    score_ = 0;
    state_ = State::Running;
}

void MazeGame::showFruitButStart() {
    for (auto& row : fruit_)
        row.fill(true);
    // Only the player's start cell is left without fruit, both for a new game and for every new
    // level.
    fruit_[kPlayerStart.row - 1][kPlayerStart.column - 1] = false;
}

void MazeGame::nextLevel() {
    showFruitButStart();
    ++level_;
    // Each level takes 10 ms off the monster tick, giving 100, 90 and so on down to the floor of
    // 10, where it stays.
    monsterTickMs_ = std::max(kMonsterTickFloorMs, monsterTickMs_ - kMonsterTickShorteningMs);
}

const Piece& MazeGame::monster(int monster) const {
    return monsters_.at(static_cast<std::size_t>(monster));
}

bool MazeGame::fruitShown(Cell cell) const {
    assert(validCell(cell));
    return fruit_[static_cast<std::size_t>(cell.row - 1)]
                 [static_cast<std::size_t>(cell.column - 1)];
}

// Counts the fruit still shown; playerTick ends a level when this reaches zero.
int MazeGame::fruitLeft() const {
    int n = 0;
    for (const auto& row : fruit_)
        for (bool f : row)
            n += f ? 1 : 0;
    return n;
}

Shown MazeGame::monsterShown(int monster) const {
    return monsterShown_.at(static_cast<std::size_t>(monster));
}

} // namespace keldo::game

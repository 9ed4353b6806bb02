// The maze game window: the board with its walls, the fruit and the pieces,
// the score under it, the menu "&Jogo". Its timers drive the game core; each
// timer's handler is public so that tests step the game without waiting.
#pragma once

#include "game/maze_game.h"

#include <QDialog>
#include <array>
#include <vector>

class QLabel;
class QTimer;

namespace keldo::game {

class TfmFolks : public QDialog {
    Q_OBJECT
public:
    // The game opens as `setup` says; the program opens it on the opening
    // board with clock-seeded draws.
    explicit TfmFolks(QWidget* parent = nullptr, DrawSource draws = clockSeededDraws(),
                      const GameSetup& setup = GameSetup::opening());

    const MazeGame& game() const { return game_; }

    // The timers' jobs, one handler per kind; `monster` is 0-2.
    void MovimentarTimer();
    void SorrirTimer();
    void MonstroTimer(int monster);
    void SorrirMonstroTimer(int monster);
    void RandomMonstroTimer(int monster);
    // "&Novo".
    void Novo1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer* addTimer(const char* name, int intervalMs);
    void startTimers();
    void stopTimers();
    void placePlayer();
    void placeMonster(int monster);
    void showMouth();
    void showMonster(int monster);
    void showFruit();

    MazeGame game_;
    QLabel* lbPontos_ = nullptr;
    std::array<QLabel*, 3> mouth_{};
    std::array<std::array<QLabel*, 2>, MazeGame::kMonsters> monsters_{};
    std::array<std::array<QLabel*, kColumns>, kRows> fruit_{};
    std::vector<QTimer*> timers_;
    std::array<QTimer*, MazeGame::kMonsters> monsterTick_{};
};

} // namespace keldo::game

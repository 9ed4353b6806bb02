/*
 * Builds the maze game's dialog and drives a MazeGame from Qt timers. The constructor lays out a
 * framed board of fruit, wall and piece pictures above a score panel, then creates every timer
 * through addTimer, which records it in timers_ so that startTimers and stopTimers act on all of
 * them at once. Each timer handler first returns if the game is over, then calls one MazeGame tick
 * and copies the resulting state onto the pictures with the place and show helpers. Keys only set
 * the player's direction, and the next player tick acts on it.
 */
#include "TfmFolks.h"

#include "game_pictures.h"
#include "ui/window_kit.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

namespace keldo::game {

namespace {

constexpr char kCaption[] = "Corvaldi Sistemas Inteligentes";
// Shown until the first player tick, and after "&Novo" until the next one.
constexpr char kScoreAtStart[] = "00000";

// The client area under the menu bar holds the board and the score panel stacked: 300 + 55 = 355
// of its 356 pixels.
constexpr int kClientWidth = 384;
constexpr int kClientHeight = 356;
constexpr int kPanelWidth = 385;
constexpr int kBoardHeight = 300;
constexpr int kScorePanelHeight = 55;

// A wall rectangle in board pixels: its left and top corner, then its width and height.
struct Wall {
    int left, top, width, height;
};
// Drawn where the maze closes a way between two cells.
constexpr Wall kWalls[] = {
    {270, 38, 76, 4},  {342, 40, 4, 70},  {342, 186, 4, 72}, {228, 148, 117, 4}, {266, 258, 80, 4},
    {190, 38, 4, 224}, {228, 110, 80, 4}, {228, 186, 80, 4}, {304, 187, 4, 37},  {304, 76, 4, 34},
    {266, 38, 4, 38},  {228, 38, 4, 38},  {266, 224, 4, 37}, {228, 224, 4, 38},  {38, 38, 76, 4},
    {38, 40, 4, 70},   {38, 186, 4, 72},  {38, 148, 117, 4}, {38, 258, 80, 4},   {76, 110, 80, 4},
    {76, 186, 80, 4},  {76, 187, 4, 37},  {76, 76, 4, 34},   {114, 38, 4, 38},   {152, 38, 4, 38},
    {152, 224, 4, 38}, {114, 224, 4, 38},
};

// The names of the pictures of each monster, first and second.
constexpr const char* kMonsterNames[MazeGame::kMonsters][2] = {
    {"Monstro1", "Monstro2"}, {"Monstro3a", "Monstro3b"}, {"MonstroV1", "MonstroV2"}};
// Object names of each monster's stepping, picture and direction timers, indexed by monster like
// kMonsterNames.
constexpr const char* kMonsterTickNames[] = {"Monstro_1", "Monstro_2", "MonstroV"};
constexpr const char* kMonsterAnimationNames[] = {"SorrirMonstro1", "SorrirMonstro2",
                                                  "SorrirMonstrov"};
constexpr const char* kMonsterChoiceNames[] = {"RandomMonstro1", "RandomMonstro2",
                                               "RandomMonstroV"};

// The fruit pictures are Fruta<row>_<column>, but for a few spelt with a
// small f.
QString fruitName(int row, int column) {
    // The cells spelt with a small f are (4, 5), (8, 1) and (8, 6) to (8, 10): fruitName(8, 7)
    // gives "fruta8_7", while fruitName(3, 2) gives "Fruta3_2".
    const bool small = (row == 4 && column == 5) || (row == 8 && (column == 1 || column >= 6));
    return QStringLiteral("%1%2_%3")
        .arg(small ? QStringLiteral("fruta") : QStringLiteral("Fruta"))
        .arg(row)
        .arg(column);
}

// Makes one cell-sized picture label with a transparent background, named so it can be found by
// object name; the caller places it.
QLabel* picture(QWidget* board, const QString& name, const QPixmap& pixmap) {
    auto* label = new QLabel(board);
    label->setObjectName(name);
    label->setPixmap(pixmap);
    label->setFixedSize(kCellSize, kCellSize);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

// game_ is built from the given draws and setup before any widget exists, so the place and show
// calls further down read its starting state.
TfmFolks::TfmFolks(QWidget* parent, DrawSource draws, const GameSetup& setup)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      game_(std::move(draws), setup) {
    setObjectName(QStringLiteral("TfmFolks"));
    setWindowTitle(QString::fromUtf8(kCaption));

    auto* menuBar = new QMenuBar(this);
    auto* jogo = menuBar->addMenu(QStringLiteral("&Jogo"));
    jogo->setObjectName(QStringLiteral("Jogo1"));
    QAction* novo = jogo->addAction(QStringLiteral("&Novo"));
    novo->setObjectName(QStringLiteral("Novo1"));
    novo->setShortcut(QKeySequence(Qt::Key_F2));
    jogo->addSeparator();
    QAction* sair = jogo->addAction(QStringLiteral("&Sair"));
    sair->setObjectName(QStringLiteral("Sair1"));
    sair->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(novo, &QAction::triggered, this, &TfmFolks::Novo1Click);
    // "&Sair" only closes the dialog, which ends the exec() that opened it.
    connect(sair, &QAction::triggered, this, &QDialog::close);
    // The dialog's own window has the focus, not the menu: the shortcuts
    // must work from there.
    addAction(novo);
    addAction(sair);

    // The client has a fixed size so the layout cannot stretch the board, and sizeHint then yields
    // the dialog's fixed size.
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);

    auto* board = new QFrame(client);
    board->setObjectName(QStringLiteral("Panel1"));
    board->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    board->setLineWidth(2);
    board->setGeometry(0, 0, kPanelWidth, kBoardHeight);

    // Created in drawing order: fruit under the walls, the pieces on top.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            QLabel* f = picture(board, fruitName(r, c), fruitPicture());
            f->move(columnLeft(c), rowTop(r));
            // fruit_ is indexed from 0 while rows and columns run from 1, hence the minus one;
            // showFruit reads it the same way.
            fruit_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = f;
        }
    int wallNumber = 0;
    for (const Wall& w : kWalls) {
        auto* wall = new QWidget(board);
        // Walls are named Shape1 upwards, in kWalls order.
        wall->setObjectName(QStringLiteral("Shape%1").arg(++wallNumber));
        wall->setGeometry(w.left, w.top, w.width, w.height);
        // Auto-fill with a black Window colour paints the whole rectangle, so a wall is a filled
        // widget with no picture.
        wall->setAutoFillBackground(true);
        QPalette p = wall->palette();
        p.setColor(QPalette::Window, Qt::black);
        wall->setPalette(p);
    }
    // Both pictures of each monster are made: showMonster decides which are visible, and
    // placeMonster moves both together.
    for (int m = 0; m < MazeGame::kMonsters; ++m)
        for (int i = 0; i < 2; ++i)
            monsters_[static_cast<std::size_t>(m)][static_cast<std::size_t>(i)] =
                picture(board, QString::fromLatin1(kMonsterNames[m][i]), monsterPicture(m, i));
    // Mouth frames 1 to 3 go to mouth_[0] to mouth_[2], named Image1 to Image3.
    for (int frame = 1; frame <= 3; ++frame)
        mouth_[static_cast<std::size_t>(frame - 1)] =
            picture(board, QStringLiteral("Image%1").arg(frame), playerPicture(frame));

    auto* scorePanel = new QFrame(client);
    scorePanel->setObjectName(QStringLiteral("Panel2"));
    scorePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    scorePanel->setGeometry(0, kBoardHeight, kPanelWidth, kScorePanelHeight);
    auto* caption = new QLabel(QStringLiteral("Pontos"), scorePanel);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->setGeometry(0, 4, kClientWidth, 16);
    caption->setAlignment(Qt::AlignHCenter);
    auto* box = new QFrame(scorePanel);
    box->setObjectName(QStringLiteral("Panel3"));
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setGeometry(142, 22, 100, 26);
    // lbPontos_ is the only label whose text changes: MovimentarTimer writes the score and
    // Novo1Click resets it.
    lbPontos_ = new QLabel(QString::fromLatin1(kScoreAtStart), box);
    lbPontos_->setObjectName(QStringLiteral("lbPontos"));
    lbPontos_->setGeometry(2, 2, 96, 22);
    lbPontos_->setAlignment(Qt::AlignCenter);
    QPalette blue = lbPontos_->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lbPontos_->setPalette(blue);
    QFont bold = lbPontos_->font();
    bold.setBold(true);
    lbPontos_->setFont(bold);

    // The layout puts the menu bar above the client with no margins or spacing, so the dialog is
    // exactly the menu bar plus the client.
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->setMenuBar(menuBar);
    all->addWidget(client);

    // The pictures are matched to the game's starting state before any tick: positions, mouth
    // frame, each monster's pictures and the fruit.
    placePlayer();
    showMouth();
    for (int m = 0; m < MazeGame::kMonsters; ++m) {
        placeMonster(m);
        showMonster(m);
    }
    showFruit();

    // Each connect follows its addTimer because timers_.back() is the timer just added.
    addTimer("Movimentar", kPlayerTickMs);
    connect(timers_.back(), &QTimer::timeout, this, &TfmFolks::MovimentarTimer);
    addTimer("Sorrir", kAnimationMs);
    connect(timers_.back(), &QTimer::timeout, this, &TfmFolks::SorrirTimer);
    // Each monster gets three timers: its step at the game's current monster tick, its pictures
    // every kAnimationMs, and its direction choice, every 500 ms for monster 0 and 600 ms for the
    // others.
    for (int m = 0; m < MazeGame::kMonsters; ++m) {
        // monsterTick_ keeps the stepping timers apart from timers_, so MovimentarTimer can give
        // them a new interval after a level.
        monsterTick_[static_cast<std::size_t>(m)] =
            addTimer(kMonsterTickNames[m], game_.monsterTickMs());
        // The lambda captures m by value, so each timer calls the handler for its own monster.
        connect(timers_.back(), &QTimer::timeout, this, [this, m] { MonstroTimer(m); });
        addTimer(kMonsterAnimationNames[m], kAnimationMs);
        connect(timers_.back(), &QTimer::timeout, this, [this, m] { SorrirMonstroTimer(m); });
        addTimer(kMonsterChoiceNames[m], m == 0 ? kMonster1ChoiceMs : kOtherMonstersChoiceMs);
        connect(timers_.back(), &QTimer::timeout, this, [this, m] { RandomMonstroTimer(m); });
    }
    // The timers start only once every picture exists and is in place.
    startTimers();

    setFixedSize(sizeHint());
    ui::centreOnScreen(this);
}

// Timers are children of the dialog and are created stopped; they all start together in
// startTimers.
QTimer* TfmFolks::addTimer(const char* name, int intervalMs) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    timers_.push_back(t);
    return t;
}

// QTimer::start on a running timer restarts it, so Novo1Click can call this whatever state the
// timers are in.
void TfmFolks::startTimers() {
    for (QTimer* t : timers_)
        t->start();
}

void TfmFolks::stopTimers() {
    for (QTimer* t : timers_)
        t->stop();
}

void TfmFolks::MovimentarTimer() {
    if (game_.isOver())
        return; // a tick already queued when the game ended
    game_.playerTick();
    // The score and the fruit are shown before the game-over check, so the tick that ends the game
    // still shows what it ate.
    lbPontos_->setText(QString::number(game_.score()));
    showFruit();
    // After a level the game's monster tick is shorter; setting the interval of a running QTimer
    // restarts it, so it is set only when it has changed, not on every tick.
    for (QTimer* t : monsterTick_)
        if (t->interval() != game_.monsterTickMs())
            t->setInterval(game_.monsterTickMs());
    if (game_.isOver()) {
        stopTimers();
        showMouth(); // hides the player
        return;
    }
    // While the game runs, the player's pictures follow the step just taken.
    placePlayer();
}

void TfmFolks::SorrirTimer() {
    // Every MazeGame tick asserts Running, so each handler returns on a finished game, because a
    // tick may already be queued when the timers stop.
    if (game_.isOver())
        return;
    game_.mouthTick();
    showMouth();
}

void TfmFolks::MonstroTimer(int monster) {
    if (game_.isOver())
        return;
    game_.monsterTick(monster);
    placeMonster(monster);
}

void TfmFolks::SorrirMonstroTimer(int monster) {
    if (game_.isOver())
        return;
    game_.monsterPictureTick(monster);
    showMonster(monster);
}

void TfmFolks::RandomMonstroTimer(int monster) {
    if (game_.isOver())
        return;
    // Only the direction changes; the monster moves on its next MonstroTimer, so nothing is
    // redrawn here.
    game_.chooseDirection(monster);
}

// Only monster 0 is put back on the board, matching newGame, which leaves monsters 1 and 2 where
// they are; the timers, stopped on game over, start again.
void TfmFolks::Novo1Click() {
    game_.newGame();
    placePlayer();
    placeMonster(0);
    showFruit();
    // The label is reset to kScoreAtStart rather than read from game_.score(), so it reads 00000
    // until the next player tick.
    lbPontos_->setText(QString::fromLatin1(kScoreAtStart));
    startTimers();
}

void TfmFolks::keyPressEvent(QKeyEvent* event) {
    // The arrows and the digits 8, 2, 4 and 6 turn the player; 5 stops him.
    Direction d;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_8:
        d = Direction::Up;
        break;
    case Qt::Key_Down:
    case Qt::Key_2:
        d = Direction::Down;
        break;
    case Qt::Key_Left:
    case Qt::Key_4:
        d = Direction::Left;
        break;
    case Qt::Key_Right:
    case Qt::Key_6:
        d = Direction::Right;
        break;
    case Qt::Key_5:
        d = Direction::None;
        break;
    case Qt::Key_Escape:
        // Only "&Sair" and the close box end the game, not a stray key.
        return;
    default:
        // Other keys go to QDialog, which keeps its own handling of them.
        QDialog::keyPressEvent(event);
        return;
    }
    // Only the direction is stored; the player's next tick moves him.
    game_.setPlayerDirection(d);
}

// All three mouth frames move together, so whichever frame showMouth leaves visible is already in
// place.
void TfmFolks::placePlayer() {
    const Position p = game_.player().position;
    for (QLabel* frame : mouth_)
        frame->move(p.left, p.top);
}

void TfmFolks::placeMonster(int monster) {
    const Position p = game_.monster(monster).position;
    for (QLabel* pic : monsters_[static_cast<std::size_t>(monster)])
        pic->move(p.left, p.top);
}

// After game over mouthFrame is 0, no frame matches, and the player is hidden.
void TfmFolks::showMouth() {
    for (int frame = 1; frame <= 3; ++frame)
        mouth_[static_cast<std::size_t>(frame - 1)]->setVisible(game_.mouthFrame() == frame);
}

void TfmFolks::showMonster(int monster) {
    // None hides both pictures, and Both shows both.
    const Shown s = game_.monsterShown(monster);
    auto& pics = monsters_[static_cast<std::size_t>(monster)];
    pics[0]->setVisible(s == Shown::First || s == Shown::Both);
    pics[1]->setVisible(s == Shown::Second || s == Shown::Both);
}

// Every fruit label's visibility is set from the game on each call, so eaten fruit disappears and
// a new level's fruit comes back.
void TfmFolks::showFruit() {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c)
            fruit_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]->setVisible(
                game_.fruitShown({r, c}));
}

} // namespace keldo::game

/*
 * Draws the game's pictures with QPainter onto transparent, cell-sized pixmaps: the player's mouth
 * frames, two pictures for each monster, and the fruit. Each call paints a new pixmap from
 * scratch, and nothing is loaded from files.
 */
#include "game_pictures.h"

#include "maze_game.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cassert>

namespace keldo::game {

namespace {

// Every picture starts from a transparent kCellSize square, so only its shape covers what lies
// beneath.
QPixmap blank() {
    QPixmap p(kCellSize, kCellSize);
    p.fill(Qt::transparent);
    return p;
}

// A white eye with a dark pupil moved off centre by look, which turns the gaze between a monster's
// two pictures.
void eye(QPainter& g, QPointF centre, QPointF look) {
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::white);
    g.drawEllipse(centre, 4.0, 4.5);
    g.setBrush(QColor(20, 30, 120));
    g.drawEllipse(centre + look, 2.0, 2.0);
}

} // namespace

QPixmap playerPicture(int frame) {
    assert(frame >= 1 && frame <= 3);
    static constexpr int kMouthDegrees[] = {70, 35, 2};
    // The pie starts half the mouth above three o'clock and runs round the rest of the circle, so
    // the gap faces right: frame 1 starts at 35 degrees and spans 290, leaving 35 degrees open on
    // each side of the axis.
    const int mouth = kMouthDegrees[frame - 1];
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(150, 110, 0), 1));
    g.setBrush(QColor(255, 214, 0));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
    g.drawPie(QRectF(2, 2, 28, 28), (mouth / 2) * 16, (360 - mouth) * 16);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    // The eye sits above the mouth, right of centre.
    g.drawEllipse(QPointF(17, 9), 2.2, 2.2);
    return p;
}

QPixmap monsterPicture(int monster, int picture) {
    assert(monster >= 0 && monster < MazeGame::kMonsters && (picture == 0 || picture == 1));
    static const QColor kBody[] = {QColor(220, 30, 40), QColor(40, 170, 70), QColor(140, 60, 200)};
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(kBody[monster].darker(160), 1));
    g.setBrush(kBody[monster]);
    // Picture 0 looks left and down, picture 1 right and down; every monster's eyes use this same
    // offset.
    const QPointF look = picture == 0 ? QPointF(-1.5, 0.5) : QPointF(1.5, 0.5);
    switch (monster) {
    case 0: {
        // A ghost with a wavy hem that swings between the pictures.
        QPainterPath body;
        body.moveTo(3, 29);
        body.lineTo(3, 15);
        body.arcTo(QRectF(3, 2, 26, 26), 180, -180);
        body.lineTo(29, 29);
        // In picture 1 the hem's points slide 2.5 pixels to the left.
        const double shift = picture == 0 ? 0 : 2.5;
        for (int i = 0; i < 4; ++i) {
            const double x = 29 - i * 6.5 - shift;
            body.lineTo(x - 3.25, 24);
            // std::max keeps the last point on the body's left side: for picture 1 and i = 3, x is
            // 7 and x - 6.5 would be 0.5, so 3 is used instead.
            body.lineTo(std::max(3.0, x - 6.5), 29);
        }
        body.closeSubpath();
        g.drawPath(body);
        eye(g, {11, 13}, look);
        eye(g, {21, 13}, look);
        break;
    }
    case 1: {
        // A round blob with horns and one big eye; its feet step.
        g.drawEllipse(QRectF(4, 6, 24, 22));
        QPolygonF leftHorn{{8, 10}, {5, 1}, {12, 7}};
        QPolygonF rightHorn{{24, 10}, {27, 1}, {20, 7}};
        g.drawPolygon(leftHorn);
        g.drawPolygon(rightHorn);
        // Picture 0 raises the right foot by 2 pixels and picture 1 the left, so the feet
        // alternate.
        const double lift = picture == 0 ? 0 : 2;
        g.drawRect(QRectF(7, 25 - lift, 6, 5));
        g.drawRect(QRectF(19, 25 - (2 - lift), 6, 5));
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::white);
        g.drawEllipse(QPointF(16, 15), 6.5, 6.5);
        g.setBrush(Qt::black);
        // The pupil moves 1.6 times as far as look, to suit the big eye.
        g.drawEllipse(QPointF(16, 15) + look * 1.6, 3, 3);
        break;
    }
    default: {
        // A bat-like square with wings up, then down.
        QPolygonF wings = picture == 0
                              ? QPolygonF{{1, 6}, {9, 12}, {23, 12}, {31, 6}, {27, 20}, {5, 20}}
                              : QPolygonF{{1, 22}, {9, 12}, {23, 12}, {31, 22}, {27, 16}, {5, 16}};
        g.drawPolygon(wings);
        g.drawRoundedRect(QRectF(8, 7, 16, 22), 5, 5);
        eye(g, {13, 14}, look);
        eye(g, {20, 14}, look);
        // A white line for a mouth, drawn last, over the body.
        g.setPen(QPen(Qt::white, 1.5));
        g.drawLine(QPointF(12, 23), QPointF(20, 23));
        break;
    }
    }
    return p;
}

QPixmap fruitPicture() {
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Two cherries on their stalks, small enough to leave the cell mostly empty.
    g.setPen(QPen(QColor(60, 120, 30), 1.3));
    // Both stalks meet at (17, 11).
    g.drawLine(QPointF(13, 19), QPointF(17, 11));
    g.drawLine(QPointF(20, 20), QPointF(17, 11));
    g.setPen(QPen(QColor(120, 0, 10), 0.8));
    g.setBrush(QColor(210, 20, 40));
    g.drawEllipse(QPointF(12.5, 20.5), 3.5, 3.5);
    g.drawEllipse(QPointF(20.5, 21), 3.5, 3.5);
    return p;
}

} // namespace keldo::game

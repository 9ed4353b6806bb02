/*
 * Draws the program's pictures in code with QPainter, all built around paintClock, which draws a
 * clock face with two hands at a given hour and minute. The background is a vertical
 * white-to-light-blue gradient with a clock at 8:00 and the product name beneath it. The clock
 * picture and the clock mark both draw the face at 10:10; the mark sits on a transparent image.
 * The icon collects the mark at seven sizes.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace keldo::app {
namespace {

const QColor kBlue(0x1f, 0x4e, 0x8c);
const QColor kLight(0xe8, 0xf0, 0xfa);

// The translate makes every coordinate relative to the centre. The closing restore hands the
// painter back exactly as the caller gave it.
void paintClock(QPainter& p, const QPointF& centre, qreal radius, int hour, int minute) {
    p.save();
    p.translate(centre);
    p.setPen(QPen(kBlue, radius * 0.06));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), radius, radius);
    // Twelve ticks, one every 30 degrees, each running from 0.82 to 0.95 of the radius.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -radius * 0.82), QPointF(0, -radius * 0.95));
        p.restore();
    }
    p.setPen(QPen(kBlue, radius * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.save();
    // The hour hand turns 30 degrees per hour plus 0.5 per minute; 10:10 gives 300 + 5 = 305
    // degrees from twelve o'clock. The hand is drawn upwards along negative y before the rotation
    // is applied.
    p.rotate((hour % 12) * 30.0 + minute * 0.5);
    p.drawLine(QPointF(0, 0), QPointF(0, -radius * 0.5));
    p.restore();
    p.setPen(QPen(kBlue.lighter(140), radius * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.save();
    // The minute hand turns 6 degrees per minute, so 10 minutes gives 60 degrees.
    p.rotate(minute * 6.0);
    p.drawLine(QPointF(0, 0), QPointF(0, -radius * 0.75));
    p.restore();
    p.restore();
}

} // namespace

QPixmap backgroundPicture(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, kLight);
    p.fillRect(pm.rect(), g);
    // The radius is 28% of the shorter side; an 800×600 background gives 168.
    const qreal r = qMin(size.width(), size.height()) * 0.28;
    paintClock(p, QPointF(size.width() / 2.0, size.height() * 0.45), r, 8, 0);
    QFont f(QStringLiteral("serif"));
    f.setStyleHint(QFont::Serif);
    f.setItalic(true);
    // The font is 45% of the radius but never below 12 pixels; a radius of 168 gives 75.
    f.setPixelSize(qMax(12, int(r * 0.45)));
    p.setFont(f);
    p.setPen(kBlue);
    // The text band starts 1.1 radii below the clock's centre and is 0.7 radii tall.
    p.drawText(QRectF(0, size.height() * 0.45 + r * 1.1, size.width(), r * 0.7), Qt::AlignCenter,
               QString::fromUtf8(kProductName));
    return pm;
}

QPixmap clockPicture(int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintClock(p, QPointF(side / 2.0, side / 2.0), side * 0.45, 10, 10);
    return pm;
}

QImage clockMark(int side) {
    // Unlike the white fill of the clock picture, this background is transparent, so the icon
    // keeps only the face's own pixels.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintClock(p, QPointF(side / 2.0, side / 2.0), side * 0.45, 10, 10);
    return image;
}

QIcon programIcon() {
    QIcon icon;
    // Several sizes let QIcon pick the closest pixmap instead of scaling a single one.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(clockMark(side)));
    return icon;
}

QPixmap companyPicture(int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPainterPath path;
    // The rounded square is inset by 10% on each side, with corners of 15% of the side.
    path.addRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.15,
                        side * 0.15);
    p.drawPath(path);
    QFont f(QStringLiteral("serif"));
    f.setStyleHint(QFont::Serif);
    f.setBold(true);
    f.setPixelSize(int(side * 0.55));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("C"));
    return pm;
}

} // namespace keldo::app

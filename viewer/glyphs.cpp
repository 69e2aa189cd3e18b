/*
 * Draws the program's small pictures in code, each into its own transparent pixmap from Blank, so
 * that no image files are loaded. Every function paints with a local antialiased QPainter, except
 * the tiny show-list glyph, whose square dots need sharp edges.
 */
#include "viewer/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

// A new QPixmap's pixels are undefined until filled; transparent fill keeps the area around round
// shapes see-through.
QPixmap Blank(int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap CloseGlyph() {
    QPixmap pixmap = Blank(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 20, 20), 1.5));
    p.setBrush(QColor(200, 50, 45));
    // The circle spans 3 to 29 in a 32-pixel square, leaving room so the 1.5-wide outline is not
    // clipped.
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Both strokes cross at the circle's centre, 16,16.
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
    return pixmap;
}

QPixmap PrintGlyph() {
    QPixmap pixmap = Blank(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));     // paper going in
    p.setBrush(QColor(150, 155, 165));
    // Drawn after the paper going in, so the body hides that sheet's lower edge (the sheet reaches
    // y 13, the body starts at 12); the printed sheet drawn next covers the body's lower part in
    // turn.
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);  // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));    // printed sheet
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26), QPointF(19, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 60));
    p.drawEllipse(QRectF(24, 14, 3, 3));
    return pixmap;
}

QPixmap ShowListGlyph() {
    QPixmap pixmap = Blank(8, 8);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Dots at x 0, 3 and 6, each 2 wide, fill the 8 pixels with one-pixel gaps; y 5 puts them on
    // the bottom rows.
    for (int x : {0, 3, 6}) p.drawRect(x, 5, 2, 2);  // an ellipsis: "there is more"
    return pixmap;
}

QPixmap SplashLogo() {
    QPixmap pixmap = Blank(55, 55);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 110, 74));
    p.drawRoundedRect(QRectF(0.5, 0.5, 54, 54), 9, 9);
    // An envelope.
    const QRectF env(9, 16, 37, 25);
    p.setBrush(QColor(250, 248, 236));
    p.setPen(QPen(QColor(30, 70, 45), 1.5));
    p.drawRect(env);
    QPainterPath flap;
    flap.moveTo(env.topLeft());
    flap.lineTo(env.center().x(), env.top() + 14);
    flap.lineTo(env.topRight());
    // Without clearing the brush the V-shaped path would be filled as a triangle over the
    // envelope.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    // A magnifying glass over it: a viewer.
    p.setPen(QPen(QColor(208, 223, 189), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(28, 28, 14, 14));
    // The lens, centred at 35,35 with radius 7, meets the handle near 40,40.
    p.drawLine(QPointF(40, 40), QPointF(48, 48));
    return pixmap;
}

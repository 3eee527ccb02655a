/*
 * Draws the taskbar unread badge into a square transparent image: a filled disc with the formatted
 * count centred on it. The font shrinks for labels of three or more characters.
 */
#include "badge_overlay.h"

#include "desktop_rules.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace kiwa::frame {

int badgeLabelPixelSize(const QString& label) {
    return label.size() >= 3 ? 14 : 18;
}

QImage renderBadgeOverlay(qint64 total) {
    // Zero or a negative total gives a null image.
    if (total <= 0)
        return {};
    QImage canvas(BADGE_OVERLAY_SIZE, BADGE_OVERLAY_SIZE, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(BADGE_OVERLAY_COLOUR));
    painter.drawEllipse(QPointF(16, 16), 16, 16);

    const QString label = formatBadgeLabel(total);
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(badgeLabelPixelSize(label));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Centred on (16, 17) both ways: the middle of the glyphs' ink height sits on y = 17.
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(label);
    // x starts at half the advance left of 16. For y, if the ink runs from -13 to 0 around the
    // baseline, the baseline lands at 17 + 6.5 = 23.5, putting the ink's middle on 17.
    const QPointF baseline(16 - metrics.horizontalAdvance(label) / 2, 17 - (ink.top() + ink.bottom()) / 2);
    painter.drawText(baseline, label);
    painter.end();
    return canvas;
}

} // namespace kiwa::frame

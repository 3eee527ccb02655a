/*
 * Paints the invite QR code for the item's text, centred in a white square the size of the shorter
 * side. Each paint makes a fresh image with renderInviteQr.
 */
#include "invite_qr_code.h"

#include "social/qr_picture.h"

#include <QPainter>
#include <QQuickWindow>

InviteQrCode::InviteQrCode(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void InviteQrCode::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // A 64-pixel render with no padding only tests whether the text encodes. Its result sets
    // encoded, and the image is discarded.
    m_encoded = !kiwa::social::renderInviteQr(m_text, 64, 0).isNull();
    Q_EMIT textChanged();
    update();
}

void InviteQrCode::paint(QPainter* painter) {
    const int side = int(std::min(width(), height()));
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (side <= 0)
        return;
    // Drawn at the device's pixel density so the dots stay round on a scaled screen.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Size and padding scale together. For example, side 200 at ratio 2 gives a 400-pixel image
    // with 20 pixels of padding, drawn back at 200 logical pixels.
    QImage code = kiwa::social::renderInviteQr(m_text, int(side * ratio), int(10 * ratio));
    if (code.isNull())
        return;
    code.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), code);
}

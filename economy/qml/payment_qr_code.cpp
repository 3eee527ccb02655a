/*
 * Paints an order's payment text as a QR code inside a QML item and repaints it whenever the text
 * changes.
 */
#include "payment_qr_code.h"

#include "social/qr_picture.h"

#include <QPainter>

PaymentQrCode::PaymentQrCode(QQuickItem* parent)
    : QQuickPaintedItem(parent) {}

void PaymentQrCode::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // encoded comes from a trial render at a fixed side of 208, whatever the item's size.
    m_encoded = !kiwa::social::renderPlainQr(m_text, 208).isNull();
    Q_EMIT textChanged();
    update();
}

void PaymentQrCode::paint(QPainter* painter) {
    // Drawn from the top-left at the smaller of width and height; the rest stays white.
    const int side = int(std::min(width(), height()));
    painter->fillRect(boundingRect(), Qt::white);
    const QImage code = kiwa::social::renderPlainQr(m_text, side);
    if (!code.isNull())
        painter->drawImage(QPointF(0, 0), code);
}

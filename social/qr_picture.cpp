/*
 * Draws QR codes with libqrencode and reads them with ZXing. renderInviteQr paints the styled
 * invite code at high error correction: round dots for data modules, with the three finder squares
 * replaced by rounded violet rings around round centres. renderPlainQr paints square black modules
 * at medium correction. decodeQrCodes returns the text of every valid QR code in a picture.
 */
#include "qr_picture.h"

#include <QPainter>
#include <QPainterPath>
// The UTF-8 text of a result (the library's older wide-string accessor is deprecated).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <memory>
#include <qrencode.h>

namespace kiwa::social {

namespace {

const QColor FINDER_COLOUR(0x7C, 0x5C, 0xFF); // the product's violet
const QColor DOT_COLOUR(0x1F, 0x1B, 0x2E);
// A radius of 0.41 gives dots 0.82 of a module across, so neighbouring dots never touch.
constexpr double DOT_RADIUS = 0.41; // of a module
constexpr int FINDER_MODULES = 7;

// Frees the encoder's QRcode on every return path once the handle leaves scope.
struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrHandle = std::unique_ptr<QRcode, QrFree>;

// True inside the top-left, top-right or bottom-left 7×7 finder. For width 25, the top-right
// finder is x 18..24 with y 0..6.
bool inFinder(int x, int y, int width) {
    const auto corner = [](int v, int origin) { return v >= origin && v < origin + FINDER_MODULES; };
    return (corner(x, 0) && corner(y, 0)) || (corner(x, width - FINDER_MODULES) && corner(y, 0)) ||
           (corner(x, 0) && corner(y, width - FINDER_MODULES));
}

// A finder: a 7-module ring (1 module thick, rounded) around a round 3-module centre.
void drawFinder(QPainter& painter, QPointF origin, double module) {
    const double side = FINDER_MODULES * module;
    QPainterPath ring;
    ring.addRoundedRect(QRectF(origin, QSizeF(side, side)), 2.2 * module, 2.2 * module);
    ring.addRoundedRect(
        QRectF(origin + QPointF(module, module), QSizeF(side - 2 * module, side - 2 * module)), 1.4 * module,
        1.4 * module);
    // Odd-even filling turns the inner rectangle into a hole, leaving a ring one module thick.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, FINDER_COLOUR);
    // Draws with the brush only, relying on the caller having set Qt::NoPen.
    painter.setBrush(FINDER_COLOUR);
    painter.drawEllipse(QRectF(origin + QPointF(2 * module, 2 * module), QSizeF(3 * module, 3 * module)));
}

} // namespace

QImage renderInviteQr(const QString& text, int sizePx, int paddingPx) {
    // Returns a null image when there is no room for modules. For example, size 20 with padding 10
    // leaves zero pixels.
    if (text.isEmpty() || sizePx <= 2 * paddingPx)
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest version that fits the bytes. A null result
    // means the text could not be encoded.
    const QrHandle code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_H));
    if (!code)
        return {};
    const int width = code->width;
    QImage picture(sizePx, sizePx, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Modules are fractional. For example, 400 pixels with padding 20 and width 25 gives 14.4
    // pixels per module.
    const double module = double(sizePx - 2 * paddingPx) / width;
    const QPointF origin(paddingPx, paddingPx);
    painter.setBrush(DOT_COLOUR);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 marks a dark module. Finder modules are skipped here and drawn whole
            // afterwards.
            if (!(code->data[y * width + x] & 1) || inFinder(x, y, width))
                continue;
            const QPointF centre = origin + QPointF((x + 0.5) * module, (y + 0.5) * module);
            painter.drawEllipse(centre, DOT_RADIUS * module, DOT_RADIUS * module);
        }
    }
    drawFinder(painter, origin, module);
    drawFinder(painter, origin + QPointF((width - FINDER_MODULES) * module, 0), module);
    drawFinder(painter, origin + QPointF(0, (width - FINDER_MODULES) * module), module);
    return picture;
}

QImage renderPlainQr(const QString& text, int sizePx, int quietModules) {
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    const QrHandle code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M));
    if (!code)
        return {};
    // The span counts the quiet zone on both sides. For example, width 25 with 4 quiet modules
    // gives span 33; at 300 pixels that means module 9 and offset (300−225)/2 = 37.
    const int span = code->width + 2 * quietModules;
    if (sizePx < span)
        return {};
    QImage picture(sizePx, sizePx, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Whole-pixel modules, centred: a scanner reads crisp edges best.
    const int module = sizePx / span;
    const int offset = (sizePx - module * code->width) / 2;
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(offset + x * module, offset + y * module, module, module, Qt::black);
    return picture;
}

QStringList decodeQrCodes(const QImage& picture) {
    if (picture.isNull())
        return {};
    // ZXing reads a luminance view over the grey copy's bytes. bytesPerLine supplies the row
    // stride, since Qt may pad rows.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Only QR codes are searched for. Try-harder and try-rotate spend extra time to find small or
    // turned codes.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        // Results that failed to decode are left out, so a picture without a code yields an empty
        // list.
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

} // namespace kiwa::social

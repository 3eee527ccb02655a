#include "sender_picture.h"

#include "avatar_value.h"
#include "octopus_composer.h"

#include <QBuffer>
#include <QPainter>

namespace kiwa::frame {

namespace {

// Centred on a transparent square, pixel art kept crisp.
QImage fitted(const QImage& picture, int side) {
    if (picture.isNull())
        return {};
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    const QSize size = picture.size().scaled(side, side, Qt::KeepAspectRatio);
    QPainter painter(&square);
    painter.drawImage(QRect(QPoint((side - size.width()) / 2, (side - size.height()) / 2), size), picture);
    return square;
}

} // namespace

QImage senderPicture(const QString& avatar, int side) {
    const costume::AvatarSource source = costume::resolveAvatarSource(avatar);
    auto& composer = components::OctopusComposer::shared();
    switch (source.kind) {
    case costume::AvatarSourceKind::Costume: {
        // The figure is 7/6 as tall as wide: drawn so its height fills the square.
        QImage figure = composer.composeValue(source.location, side * 6 / 7, 1.0);
        figure.setDevicePixelRatio(1.0);
        return fitted(figure, side);
    }
    case costume::AvatarSourceKind::Mascot:
    case costume::AvatarSourceKind::Pair:
        return fitted(composer.picture(source.location), side);
    case costume::AvatarSourceKind::Remote:
    case costume::AvatarSourceKind::None:
        break;
    }
    return {};
}

QString pngDataUrl(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace kiwa::frame

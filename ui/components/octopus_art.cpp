/*
 * Gives QML an avatar's face, a costume re-dressed with a new expression, and two painted items
 * for wardrobe thumbnails and whole pictures. All pictures come from the process-wide
 * OctopusComposer, which decodes and keeps them, so these objects keep no cache of their own. A
 * mascot or pair picture that cannot be read becomes the octopus, at the framed or bare scale.
 */
#include "octopus_art.h"

#include "avatar_value.h"
#include "costume_value.h"
#include "octopus_composer.h"

#include <QPainter>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace kiwa::components {

namespace {

QString faceKindName(costume::AvatarFaceKind kind) {
    switch (kind) {
    case costume::AvatarFaceKind::Octopus:
        return u"octopus"_s;
    case costume::AvatarFaceKind::Mascot:
        // Mascot faces reach QML as "picture", the same kind `face()` reports for embedded mascot
        // and pair pictures.
        return u"picture"_s;
    case costume::AvatarFaceKind::Photo:
        return u"photo"_s;
    case costume::AvatarFaceKind::Letter:
        return u"letter"_s;
    case costume::AvatarFaceKind::Empty:
        break;
    }
    return u"empty"_s;
}

QVariantMap faceMap(const QString& kind, const QString& source, double scale) {
    return {{u"kind"_s, kind}, {u"source"_s, source}, {u"scale"_s, scale}};
}

} // namespace

OctopusArt::OctopusArt(QObject* parent)
    : QObject(parent) {}

bool OctopusArt::hasPicture(const QString& path) const {
    // Asked by every avatar binding: the decoded picture is kept, so the embedded file is read once.
    return !OctopusComposer::shared().picture(path).isNull();
}

QVariantMap OctopusArt::face(bool agent, const QString& value, const QString& name, bool framed) const {
    const double octopusScale =
        framed ? costume::AVATAR_OCTOPUS_SCALE_FRAMED : costume::AVATAR_OCTOPUS_SCALE_BARE;
    const auto pictureOrOctopus = [&](const QString& path) {
        return hasPicture(path) ? faceMap(u"picture"_s, u"embedded:"_s + path, 1.0)
                                : faceMap(u"octopus"_s, QString(), octopusScale);
    };
    // A mascot or a pair half is one of our pictures, for people as for the agent.
    const costume::AvatarSource source = costume::resolveAvatarSource(value);
    if (source.kind == costume::AvatarSourceKind::Pair || source.kind == costume::AvatarSourceKind::Mascot)
        return pictureOrOctopus(source.location);
    const costume::AvatarFace face = costume::resolveAvatarFace(
        agent ? costume::AvatarKind::Ai : costume::AvatarKind::User, value, name, framed);
    // A mascot that `resolveAvatarFace` finds gets the same existence check, using `face.source`
    // as the picture path.
    if (face.kind == costume::AvatarFaceKind::Mascot)
        return pictureOrOctopus(face.source);
    return faceMap(faceKindName(face.kind), face.source, face.scale);
}

QString OctopusArt::withFace(const QString& value, const QString& expressionId) const {
    costume::Costume figure = costume::decodeCostume(value).value_or(costume::defaultCostume());
    // Only an id in the expression slot is worn. Any other id returns the costume unchanged but
    // re-encoded, and an undecodable value comes back as the default costume.
    if (costume::costumeSlotOfPart(expressionId) == costume::costumeSlotIndex(u"expression"))
        figure.wear(expressionId);
    return costume::encodeCostume(figure);
}

PartThumb::PartThumb(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    // Pixel art: drawn at its exact pixel size, never filtered.
    setAntialiasing(false);
    setSmooth(false);
    setImplicitWidth(m_size);
    setImplicitHeight(m_size);
}

void PartThumb::setPart(const QString& part) {
    if (part == m_part)
        return;
    m_part = part;
    Q_EMIT partChanged();
    update();
}

void PartThumb::setSize(int size) {
    if (size == m_size)
        return;
    m_size = size;
    setImplicitWidth(size);
    setImplicitHeight(size);
    Q_EMIT sizeChanged();
    update();
}

void PartThumb::paint(QPainter* painter) {
    // Without a window, for example before the item is shown, the thumbnail is drawn at ratio 1.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage thumb = OctopusComposer::shared().partThumb(m_part, m_size, ratio);
    // Centres the `m_size` square in the item: a width of 40 with a size of 26 puts the square at
    // x 7.
    painter->drawImage(QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size), thumb);
}

ArtPicture::ArtPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setSmooth(false);
}

void ArtPicture::setPath(const QString& path) {
    if (path == m_path)
        return;
    m_path = path;
    // The image is fetched once, when the path changes, so `paint()` never reads files; an empty
    // path clears it.
    m_image = path.isEmpty() ? QImage() : OctopusComposer::shared().picture(path);
    Q_EMIT pathChanged();
    update();
}

void ArtPicture::paint(QPainter* painter) {
    if (m_image.isNull() || width() < 1 || height() < 1)
        return;
    // Keeps the aspect ratio: a 100 × 50 picture in a 60 × 60 item is drawn 60 × 30 at y 15.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    painter->drawImage(
        QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
}

} // namespace kiwa::components

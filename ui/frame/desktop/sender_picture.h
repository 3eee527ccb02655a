#pragma once

#include <QImage>
#include <QString>

namespace kiwa::frame {

// The picture an avatar value shows, as a square image of `side` pixels for a notification: the
// composed octopus of a costume, or one of our mascot and pair pictures. Null for anything we do
// not draw ourselves (a photo on the web, an unknown value), so the caller shows the product icon.
QImage senderPicture(const QString& avatar, int side);

// The picture as a "data:image/png;base64," address; empty for a null image.
QString pngDataUrl(const QImage& image);

} // namespace kiwa::frame

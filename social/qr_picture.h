#pragma once

// The pictures of QR codes: the user's invite drawn as Kiwa draws it (round dots, the three finder
// patterns as rounded violet rings with round centres, on white with a margin), and the codes read
// back out of any picture (a file, a pasted image, a camera frame).

#include <QImage>
#include <QString>
#include <QStringList>

namespace kiwa::social {

// `text` as a `sizePx` square code with error correction H and `paddingPx` of white around it; a
// null image when the text cannot be encoded (empty or too long).
QImage renderInviteQr(const QString& text, int sizePx, int paddingPx = 10);

// `text` as a plain `sizePx` square code for a payment: error correction M, the smallest version that
// fits, square black modules on white with a quiet zone of `quietModules`; null when it cannot be encoded.
QImage renderPlainQr(const QString& text, int sizePx, int quietModules = 2);

// The texts of every QR code found in `picture`, in reading order; none for a picture without one.
QStringList decodeQrCodes(const QImage& picture);

} // namespace kiwa::social

#pragma once
// Pictures and sounds the service makes itself (no image library: Qt Gui is not a dependency):
// palette GIFs for the preset stickers and the demo photo, and a WAV tone for the demo voice message.

#include <QByteArray>
#include <QtGlobal>

namespace kiwa::service {

// A GIF of `width` x `height` from palette indices (row-major, one byte per pixel) and an RGB palette
// of up to 256 entries (3 bytes each).
QByteArray encodeGif(int width, int height, const QByteArray& indices, const QByteArray& palette);
// A small octopus face on a coloured ground; `variant` changes colours and expression.
QByteArray stickerGif(int variant, int size = 96);
// A picture of an island at sunset for the demo world.
QByteArray demoPhotoGif(int width = 320, int height = 200);
// A 16 kHz mono 16-bit PCM WAV: a soft two-tone chirp of `durationMs`.
QByteArray toneWav(int durationMs);

}  // namespace kiwa::service

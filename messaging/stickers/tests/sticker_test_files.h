#pragma once

// Picture files for the sticker tests: animated GIFs of a chosen size, frame count and delay (Qt can
// read GIFs but not write them), and plain pictures in any format Qt writes.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

namespace kiwa::messaging::testing {

// A GIF89a of `frames` solid frames of `width` x `height`, each shown for `delayCs` hundredths of a
// second. LZW with 8-bit codes and a clear code every 250 literals keeps every code 9 bits wide.
inline QByteArray animatedGif(int width, int height, int frames, int delayCs) {
    QByteArray gif("GIF89a");
    const auto le16 = [&gif](int v) { gif.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    le16(width);
    le16(height);
    gif.append(char(0xf7)).append(char(0)).append(char(0)); // 256-colour global table
    for (int i = 0; i < 256; ++i)
        gif.append(char(i)).append(char(255 - i)).append(char((i * 7) & 0xff));
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    for (int f = 0; f < frames; ++f) {
        gif.append("\x21\xf9\x04\x00", 4);
        le16(delayCs);
        gif.append(char(0)).append(char(0));
        gif.append(char(0x2c));
        le16(0);
        le16(0);
        le16(width);
        le16(height);
        gif.append(char(0));
        gif.append(char(8)); // minimum code size
        QByteArray codes;
        quint32 acc = 0;
        int bits = 0;
        const auto put = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 9;
            while (bits >= 8) {
                codes.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int p = 0; p < width * height; ++p) {
            if (p % 250 == 0)
                put(256);
            put((f * 40 + 20) & 0xff);
        }
        put(257);
        if (bits > 0)
            codes.append(char(acc & 0xff));
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3b));
    return gif;
}

inline QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// A picture with some detail (a gradient and stripes), so encoders cannot squeeze it to nothing.
inline QString writePicture(const QString& path, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, ((x / 7 + y / 5) % 2) * 200));
    }
    return image.save(path, format) ? path : QString();
}

} // namespace kiwa::messaging::testing

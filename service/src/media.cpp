/*
 * Builds GIF images and a WAV tone byte by byte, with no image or audio library. stickerGif and
 * demoPhotoGif paint each pixel as an index into a small palette and hand the indices and palette
 * to encodeGif. encodeGif writes the GIF header and a 256-entry colour table, then the pixels as
 * LZW codes from lzwUncompressed. toneWav computes 16-bit samples and wraps them in a RIFF/WAVE
 * header. put16 and put32 write every multi-byte field of both formats in little-endian order.
 */
#include "media.h"

#include <QtEndian>

#include <cmath>

namespace kiwa::service {

namespace {
// Low byte first; put32 builds on it by writing the low 16 bits and then the high 16 bits.
void put16(QByteArray& out, quint16 v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}
void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// Writes LZW codes without compression: every pixel is its own 9-bit code and a clear code keeps the
// decoder's table from growing past 9 bits. Valid GIF, a little larger than a compressed one.
QByteArray lzwUncompressed(const QByteArray& indices) {
    QByteArray bytes;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    // Packs each 9-bit code least significant bit first, as GIF requires; at most 7 bits stay in
    // the buffer between calls, so it never holds more than 16 bits.
    auto emit = [&](int code) {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            bytes += char(bitBuffer & 0xff);
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    // With an LZW minimum code size of 8, codes 0..255 are the pixel values themselves, and the
    // next two are the clear and end codes.
    const int clear = 256, end = 257;
    emit(clear);
    int sinceClear = 0;
    for (char c : indices) {
        // After a clear the decoder adds one table entry per code after the first. So 250 literals
        // take its table from 258 to at most 507 entries, below 512, where it would switch to
        // 10-bit codes.
        if (sinceClear == 250) {
            emit(clear);
            sinceClear = 0;
        }
        emit(static_cast<unsigned char>(c));
        ++sinceClear;
    }
    emit(end);
    // Pads the last partial byte with zero bits.
    if (bitCount > 0) bytes += char(bitBuffer & 0xff);
    return bytes;
}
}  // namespace

QByteArray encodeGif(int width, int height, const QByteArray& indices, const QByteArray& paletteIn) {
    // The colour table is forced to exactly 768 bytes (256 RGB entries) to match the 0xF7 flags.
    // Short palettes are padded with black, so an index past the given colours shows black.
    QByteArray palette = paletteIn.left(768);
    palette.append(768 - palette.size(), '\0');
    QByteArray out("GIF89a");
    put16(out, quint16(width));
    put16(out, quint16(height));
    out += char(0xF7);  // global colour table, 8 bits of colour resolution, 256 entries
    out += char(0);     // background colour
    out += char(0);     // aspect ratio
    out += palette;
    out += char(0x2C);  // image descriptor
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(width));
    put16(out, quint16(height));
    out += char(0);  // no local table, not interlaced
    out += char(8);  // LZW minimum code size
    const QByteArray data = lzwUncompressed(indices);
    // Image data goes out in sub-blocks of at most 255 bytes, each preceded by its length. A
    // 600-byte stream becomes blocks of 255, 255 and 90, and the zero byte after the loop ends the
    // sequence.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out += char(block.size());
        out += block;
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

QByteArray stickerGif(int variant, int size) {
    static const unsigned char grounds[][3] = {{255, 214, 165}, {200, 230, 255}, {214, 255, 214}, {255, 200, 221},
                                               {235, 220, 255}, {255, 245, 190}, {205, 245, 240}, {255, 225, 200}};
    static const unsigned char bodies[][3] = {{233, 84, 110}, {120, 86, 220}, {255, 140, 66}, {60, 170, 160},
                                              {220, 80, 180}, {90, 140, 230}, {240, 110, 90}, {150, 110, 230}};
    // Maps any variant, negative included, into 0..7: -3 % 8 is -3, plus 8 is 5.
    const int v = ((variant % 8) + 8) % 8;
    QByteArray palette;
    auto add = [&](const unsigned char* rgb) { palette.append(reinterpret_cast<const char*>(rgb), 3); };
    // Palette index 0 is the ground, 1 the body, 2 white, 3 dark and 4 blush. Later tests in the
    // pixel loop overwrite earlier ones, so eyes, blush and smile land on top of the head and
    // tentacles.
    add(grounds[v]);
    add(bodies[v]);
    const unsigned char white[3] = {255, 255, 255}, dark[3] = {40, 30, 60}, blush[3] = {255, 150, 170};
    add(white);
    add(dark);
    add(blush);
    QByteArray px(size * size, char(0));
    // At the default size of 96, the head is centred at (48, 40.32) with radius 28.8.
    const double cx = size / 2.0, cy = size * 0.42, r = size * 0.3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            char c = 0;
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r) c = 1;
            // Eight tentacle stripes under the head.
            if (y > cy && y < size * 0.88) {
                // Stripes are 0.08 size wide starting at 0.18 size, so slots 0..7 span 0.18 to
                // 0.82 of the width. Each stripe's centre sways by a sine whose phase depends on
                // its slot, and its half-width shrinks towards the row at 0.88 size.
                const int slot = int((x - size * 0.18) / (size * 0.08));
                const double wave = std::sin((y + slot * 5) * 0.35) * size * 0.012;
                const double center = size * 0.18 + slot * size * 0.08 + size * 0.04 + wave;
                if (slot >= 0 && slot < 8 && std::abs(x - center) < size * 0.022 + (size * 0.88 - y) * 0.03) c = 1;
            }
            for (int side : {-1, 1}) {
                const double ex = cx + side * r * 0.38, ey = cy - r * 0.05;
                const double d2 = (x - ex) * (x - ex) + (y - ey) * (y - ey);
                if (d2 <= (r * 0.2) * (r * 0.2)) c = 2;
                // Odd variants get smaller pupils, the expression change between variants.
                const double pupil = (v % 2 ? r * 0.09 : r * 0.12);
                if (d2 <= pupil * pupil) c = 3;
                const double bx = cx + side * r * 0.62, by = cy + r * 0.35;
                if ((x - bx) * (x - bx) + (y - by) * (y - by) <= (r * 0.1) * (r * 0.1)) c = 4;
            }
            // A smile.
            const double sx = x - cx, sy = y - (cy + r * 0.3);
            // A thin ring of radius 0.22 r centred below the head centre, kept to its lower half
            // by sy > 0.
            if (std::abs(std::sqrt(sx * sx + sy * sy) - r * 0.22) < size * 0.012 && sy > 0) c = 3;
            px[y * size + x] = c;
        }
    return encodeGif(size, size, px, palette);
}

QByteArray demoPhotoGif(int width, int height) {
    QByteArray palette;
    // 0..31: sky gradient from violet to orange; 32..47: sea blues; 48: sun; 49: sand; 50: palm.
    for (int i = 0; i < 32; ++i) {
        // Entry 0 is (90, 70, 160) and entry 31 is (255, 180, 70); the sea runs from (30, 90, 150)
        // to (70, 150, 210). These 51 colours are padded to 256 by encodeGif.
        const double t = i / 31.0;
        palette += char(int(90 + t * 165));
        palette += char(int(70 + t * 110));
        palette += char(int(160 - t * 90));
    }
    for (int i = 0; i < 16; ++i) {
        const double t = i / 15.0;
        palette += char(int(30 + t * 40));
        palette += char(int(90 + t * 60));
        palette += char(int(150 + t * 60));
    }
    palette += QByteArray("\xff\xe0\x80", 3);
    palette += QByteArray("\xf0\xd0\x90", 3);
    palette += QByteArray("\x30\x60\x30", 3);
    QByteArray px(width * height, char(0));
    // At the default 320 x 200, the horizon is row 120. Row 60 takes sky index 60 * 32 / 120 = 16,
    // and row 160 takes sea index 32 + 40 * 16 / 80 = 40.
    const int horizon = height * 6 / 10;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int c;
            if (y < horizon) c = std::min(31, y * 32 / horizon);
            else c = 32 + std::min(15, (y - horizon) * 16 / (height - horizon));
            const double sx = x - width * 0.7, sy = y - horizon * 0.85;
            // Later tests overwrite earlier ones: the sun is cut off at the horizon; the island is
            // an ellipse squashed three times vertically, starting four rows above the horizon;
            // the palm trunk and its two slanting fronds at 0.3 width come last.
            if (sx * sx + sy * sy < (height * 0.12) * (height * 0.12) && y < horizon) c = 48;
            const double ix = x - width * 0.3, iy = (y - horizon) * 3.0;
            if (y >= horizon - 4 && ix * ix + iy * iy < (width * 0.16) * (width * 0.16)) c = 49;
            if (std::abs(x - width * 0.3) < 2 && y > horizon - height * 0.25 && y < horizon) c = 50;
            const double lx = x - width * 0.3, ly = y - (horizon - height * 0.25);
            if (std::abs(ly + std::abs(lx) * 0.35) < 2.5 && std::abs(lx) < width * 0.08) c = 50;
            px[y * width + x] = char(c);
        }
    return encodeGif(width, height, px, palette);
}

QByteArray toneWav(int durationMs) {
    const int rate = 16000;
    // For 500 ms this is 8000 samples, 16000 bytes of PCM.
    const int samples = rate * durationMs / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The pitch switches between 440 Hz and 660 Hz every 4000 samples, a quarter second.
        const double freq = (i / (rate / 4)) % 2 ? 660.0 : 440.0;
        // The amplitude ramps linearly from zero over the first 1/20 s (800 samples) and back down
        // over the last 1/20 s, around a peak of 6000.
        const double env = std::min(1.0, std::min(t, double(samples - i) / rate) * 20.0);
        put16(pcm, quint16(qint16(std::sin(2 * M_PI * freq * t) * 6000 * env)));
    }
    QByteArray out("RIFF");
    // The RIFF size counts everything after these eight bytes. That is 36 header bytes ("WAVE",
    // the 24-byte fmt chunk, and the "data" tag and length) plus the PCM.
    put32(out, quint32(36 + pcm.size()));
    out += "WAVEfmt ";
    // A 16-byte fmt chunk follows: format 1 (PCM), one channel, the sample rate, a byte rate of
    // 32000, block alignment of 2 bytes and 16 bits per sample.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, quint32(pcm.size()));
    out += pcm;
    return out;
}

}  // namespace kiwa::service

// Pictures before upload: the pixel budget, animated files passed through, downscale at JPEG 0.88 and
// the size re-encode at 0.72, on real files decoded and encoded by Qt.

#include "messaging/composer/image_preparation.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;

namespace {

// Seeded with 7, so every run gets the same pixels; random colours barely compress, which keeps
// the encoded files heavy.
QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Red follows x, green follows y and blue is fixed, which gives a smooth picture that encodes
// small; x stays below w, so each channel stays under 255.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, 128);
    }
    return image;
}

class ImagePreparationTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, so a failed save is recorded but the path is still returned; a
    // quality of -1 leaves Qt's default.
    QString save(const QImage& image, const QString& name, const char* format, int quality = -1) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality));
        return path;
    }
    ImagePreparation options() {
        ImagePreparation o;
        // Output goes to a folder inside the temporary directory, which is removed with the
        // fixture.
        o.outputFolder = dir.filePath(u"out"_s);
        return o;
    }
    QTemporaryDir dir;
};

// The cases show the rule: a size within 1,000,000 pixels is kept (4000 × 250 is exactly that); a
// larger one is scaled with its aspect and floored, so 3000 × 2000 gives 1224 × 816; every side is
// at least 1.
TEST(PixelBudget, KeepsWithinAMegapixel) {
    struct Case {
        double w, h;
        PixelSize out;
    } cases[] = {
        {3000, 2000, {1224, 816}}, {1000, 1000, {1000, 1000}}, {5000, 5000, {1000, 1000}},
        {4000, 250, {4000, 250}},  {999.7, 0.2, {999, 1}},     {0, 0, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeDimensionsWithinPixelBudget(c.w, c.h), c.out) << c.w << "x" << c.h;
}

// The kind is read from the bytes: a GIF signature, or a RIFF WEBP file with a VP8X chunk and an
// ANIM marker; a plain VP8 still and a PNG signature give an empty string.
TEST(PixelBudget, AnimatedKinds) {
    const QByteArray riff("RIFF\x10\x00\x00\x00", 8);
    const QByteArray webp = riff + "WEBPVP8X" + QByteArray(20, '\0') + "ANIM";
    const QByteArray still = riff + "WEBPVP8 " + QByteArray(40, '\0');
    EXPECT_EQ(animatedImageKind("GIF89a....."), u"gif");
    EXPECT_EQ(animatedImageKind("GIF87a....."), u"gif");
    EXPECT_EQ(animatedImageKind(webp), u"webp");
    EXPECT_EQ(animatedImageKind(still), QString());
    EXPECT_EQ(animatedImageKind("\x89PNG\r\n\x1a\n"), QString());
}

TEST_F(ImagePreparationTest, ALargePhotoIsScaledThenReencodedWhenStillTooBig) {
    const QString busy = save(noise(3000, 2000), u"busy.png"_s, "PNG");
    // 3000 × 2000 is over the budget, so the picture is scaled to 1224 × 816 and written as JPEG
    // under a .jpg name.
    const auto result = compressImageBeforeUpload(busy, u"busy.png"_s, u"image/png"_s, options());
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result->width, 1224);
    EXPECT_EQ(result->height, 816);
    EXPECT_EQ(result->mimeType, u"image/jpeg");
    EXPECT_EQ(result->fileName, u"busy.jpg");
    // Noise stays above 200 KB at 0.88, so the size pass ran.
    EXPECT_EQ(result->jpegQuality, JPEG_QUALITY_SIZE_REENCODE);
    // The written file itself reports the scaled size.
    EXPECT_EQ(QImageReader(result->fileUri).size(), QSize(1224, 816));

    // The gradient at the same size goes through the same downscale.
    const QString calm = save(gradient(3000, 2000), u"calm.png"_s, "PNG");
    const auto smooth = compressImageBeforeUpload(calm, u"calm.png"_s, u"image/png"_s, options());
    ASSERT_TRUE(smooth.ok());
    EXPECT_EQ(smooth->width, 1224);
    EXPECT_EQ(smooth->jpegQuality, JPEG_QUALITY_AFTER_DOWNSCALE); // small enough after the downscale
    EXPECT_LE(smooth->fileSize, IMAGE_UPLOAD_COMPRESSION_THRESHOLD_BYTES);
}

TEST_F(ImagePreparationTest, SmallPicturesAreOnlyReencodedWhenHeavy) {
    // 600 × 400 is within the budget, so only the file size can trigger a re-encode; the assertion
    // checks that precondition.
    const QString heavy = save(noise(600, 400), u"heavy.png"_s, "PNG");
    ASSERT_GT(QFile(heavy).size(), IMAGE_UPLOAD_COMPRESSION_THRESHOLD_BYTES);
    const auto reencoded = compressImageBeforeUpload(heavy, u"heavy.png"_s, u"image/png"_s, options());
    ASSERT_TRUE(reencoded.ok());
    EXPECT_EQ(reencoded->width, 600);
    EXPECT_EQ(reencoded->jpegQuality, JPEG_QUALITY_SIZE_REENCODE);

    const QString light = save(gradient(300, 200), u"light.png"_s, "PNG");
    // Light and within budget: the original path comes back with its PNG type.
    const auto unchanged = compressImageBeforeUpload(light, u"light.png"_s, u"image/png"_s, options());
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(unchanged->fileUri, light);
    EXPECT_FALSE(unchanged->reencoded);
    EXPECT_EQ(unchanged->mimeType, u"image/png");

    ImagePreparation off = options();
    // With compression off, even the heavy file is returned as it is.
    off.enableCompression = false;
    const auto kept = compressImageBeforeUpload(heavy, u"heavy.png"_s, u"image/png"_s, off);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->fileUri, heavy);
}

TEST_F(ImagePreparationTest, AnAnimatedGifGoesUnchanged) {
    // A 480 × 480 GIF header padded to 400 KB: passed through without decoding its frames.
    QByteArray gif("GIF89a");
    gif.append(char(0xE0)).append(char(0x01)).append(char(0xE0)).append(char(0x01));
    // Padding puts the file above the size threshold, yet an animated kind skips every re-encode.
    gif.append(QByteArray(400 * 1024 - gif.size(), '\0'));
    const QString path = dir.filePath(u"party.bin"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();
    // The given name and type are generic; the result takes its gif type and extension from the
    // bytes.
    const auto result =
        compressImageBeforeUpload(path, u"party.bin"_s, u"application/octet-stream"_s, options());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->fileUri, path);
    EXPECT_EQ(result->mimeType, u"image/gif");
    EXPECT_EQ(result->fileName, u"party.gif");
    EXPECT_FALSE(result->reencoded);
}

TEST_F(ImagePreparationTest, UnreadableFilesFailClearly) {
    // Uses the default options; a missing file fails.
    EXPECT_FALSE(compressImageBeforeUpload(dir.filePath(u"missing.png"_s), u"m.png"_s, u"image/png"_s).ok());
    const QString junk = dir.filePath(u"junk.png"_s);
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    // Bytes that Qt cannot decode give an error whose message names the read failure.
    const auto result = compressImageBeforeUpload(junk, u"junk.png"_s, u"image/png"_s, options());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.startsWith(u"Couldn't read the image"));
}

} // namespace

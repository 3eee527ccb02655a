/*
 * Turns a picked picture file into a sticker file in a work folder. prepareCustomMeme reads the
 * whole file and routes it by detectCustomMemeKind. Motion pictures are checked against byte,
 * frame, dimension, duration and frame-rate limits and copied unchanged. Still pictures are
 * decoded, scaled down and re-encoded as WebP at falling quality. Every failure is a validation
 * error with a readable message; a success names a new file that cleanupPreparedMeme deletes after
 * use.
 */
#include "messaging/stickers/meme_preparation.h"

#include "core/im/upload_api.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>
#include <cmath>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

namespace {

// A frame without a delay shows for about a tenth of a second, as browsers do.
constexpr int UNDELAYED_FRAME_MS = 100;
constexpr int QUALITY_STEP = 10;
constexpr int LOWEST_QUALITY = 10;
constexpr qsizetype ANIMATION_SNIFF_BYTES = 65536;

bool isGif(const QByteArray& head) {
    return head.startsWith("GIF87a") || head.startsWith("GIF89a");
}

// A RIFF container whose bytes 8 to 11 read WEBP counts as animated only if an ANIM tag appears
// after offset 12 within the first 64 KiB.
bool isAnimatedWebp(const QByteArray& head) {
    return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" &&
           head.left(ANIMATION_SNIFF_BYTES).indexOf("ANIM", 12) >= 0;
}

// Creates the folder if needed. Each call gets a fresh UUID, so two preparations never write the
// same file.
QString newWorkPath(const QString& folder, QLatin1String extension) {
    QDir().mkpath(folder);
    return QDir(folder).filePath(u"meme-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' +
                                 extension);
}

core::Result<QString> writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    // A short write is a failure, just as a failed open is.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return core::Error::validation(u"Cannot write the prepared sticker: %1"_s.arg(out.errorString()));
    return path;
}

core::Result<PreparedMeme> prepareMotion(const QByteArray& bytes, const QString& workFolder) {
    if (bytes.size() > CUSTOM_MEME_MOTION_MAX_BYTES)
        return core::Error::validation(
            u"Animated sticker too large: %1 bytes (at most %2)"_s.arg(bytes.size())
                .arg(CUSTOM_MEME_MOTION_MAX_BYTES));
    // QBuffer needs a non-const array, hence the local copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A file typed image/gif whose content is neither GIF nor WebP ends here as unsupported.
    if (reader.format() != "gif" && reader.format() != "webp")
        return core::Error::validation(u"Unsupported animation format"_s);
    qint64 frames = 0;
    qint64 durationMs = 0;
    QSize size;
    // Dimensions come from the first frame only. Each frame adds at least 1 ms, so durationMs is
    // never zero when dividing below. The frame count is checked inside the loop, so decoding
    // stops at the first frame past the limit.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        if (frames == 0)
            size = frame.size();
        ++frames;
        const int delay = reader.nextImageDelay();
        durationMs += delay > 0 ? delay : UNDELAYED_FRAME_MS;
        if (frames > CUSTOM_MEME_MOTION_MAX_FRAMES)
            return core::Error::validation(
                u"Animated sticker has too many frames (at most %1)"_s.arg(CUSTOM_MEME_MOTION_MAX_FRAMES));
    }
    if (frames == 0)
        return core::Error::validation(u"Cannot decode the animated image"_s);
    if (size.width() > core::CUSTOM_MEME_MAX_DIMENSION || size.height() > core::CUSTOM_MEME_MAX_DIMENSION)
        return core::Error::validation(u"Animated sticker dimensions %1x%2 exceed %3"_s.arg(size.width())
                                           .arg(size.height())
                                           .arg(core::CUSTOM_MEME_MAX_DIMENSION));
    if (durationMs > CUSTOM_MEME_MOTION_MAX_DURATION_MS)
        return core::Error::validation(u"Animated sticker duration %1 ms too long"_s.arg(durationMs));
    // For example, 30 frames at 40 ms give 1200 ms and 25 fps, which is refused at a limit of 20.
    // Three frames without delays count 100 ms each, giving 300 ms and 10 fps.
    const double frameRate = double(frames) * 1000.0 / double(durationMs);
    if (std::lround(frameRate) > CUSTOM_MEME_MOTION_MAX_FRAME_RATE)
        return core::Error::validation(
            u"Animated sticker frame rate %1 above %2"_s.arg(std::lround(frameRate))
                .arg(CUSTOM_MEME_MOTION_MAX_FRAME_RATE));
    // The reader accepted only gif or webp, so anything without a GIF signature is WebP; the
    // original bytes are written untouched.
    const QLatin1String extension = isGif(bytes) ? "gif"_L1 : "webp"_L1;
    auto written = writeFile(newWorkPath(workFolder, extension), bytes);
    if (!written.ok())
        return written.error();
    return PreparedMeme{*written, QString(MEME_KIND_MOTION)};
}

QByteArray encodeWebp(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(quality);
    return writer.write(image) ? out : QByteArray();
}

core::Result<PreparedMeme> prepareStill(const QByteArray& bytes, const QString& workFolder) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Applies any stored orientation before the size check.
    reader.setAutoTransform(true);
    if (reader.format().isEmpty())
        return core::Error::validation(u"Unsupported image format"_s);
    QImage image = reader.read();
    if (image.isNull())
        return core::Error::validation(u"Cannot decode the image: %1"_s.arg(reader.errorString()));
    // Aspect ratio is kept: with a limit of 512, for example, 1024x768 becomes 512x384.
    if (image.width() > core::CUSTOM_MEME_MAX_DIMENSION || image.height() > core::CUSTOM_MEME_MAX_DIMENSION)
        image = image.scaled(core::CUSTOM_MEME_MAX_DIMENSION, core::CUSTOM_MEME_MAX_DIMENSION,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        return core::Error::validation(u"No WebP encoder on this system"_s);
    // Tries qualities 80, 70, down to 10, so at most eight encodings, and keeps the first that
    // fits the byte limit. An empty encoding means the encoder failed, not that the file is small.
    for (int quality = CUSTOM_MEME_STATIC_START_QUALITY; quality >= LOWEST_QUALITY; quality -= QUALITY_STEP) {
        const QByteArray encoded = encodeWebp(image, quality);
        if (encoded.isEmpty())
            return core::Error::validation(u"Cannot encode the sticker"_s);
        if (encoded.size() <= CUSTOM_MEME_STATIC_MAX_BYTES) {
            auto written = writeFile(newWorkPath(workFolder, "webp"_L1), encoded);
            if (!written.ok())
                return written.error();
            return PreparedMeme{*written, QString(MEME_KIND_STATIC)};
        }
    }
    return core::Error::validation(u"Still sticker too large even at the lowest quality"_s);
}

} // namespace

QString detectCustomMemeKind(const QByteArray& head, const QString& mimeType) {
    // Content wins over the declared type. The type is compared trimmed and lower-cased, so "
    // Image/GIF " also means motion.
    if (isGif(head) || isAnimatedWebp(head) || mimeType.trimmed().toLower() == "image/gif"_L1)
        return MEME_KIND_MOTION;
    return MEME_KIND_STATIC;
}

core::Result<PreparedMeme> prepareCustomMeme(QString fileUri, QString workFolder, QString mimeType) {
    QFile file(core::localUploadPath(fileUri.trimmed()));
    if (!file.open(QIODevice::ReadOnly))
        return core::Error::validation(u"Cannot read the image file: %1"_s.arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return core::Error::validation(u"Cannot decode an empty image file"_s);
    if (detectCustomMemeKind(bytes, mimeType) == MEME_KIND_MOTION)
        return prepareMotion(bytes, workFolder);
    return prepareStill(bytes, workFolder);
}

void cleanupPreparedMeme(const PreparedMeme& prepared) {
    // Removes only the prepared copy; a result with no path does nothing.
    if (!prepared.path.isEmpty())
        QFile::remove(prepared.path);
}

} // namespace kiwa::messaging

/*
 * Prepares a picture file for upload. Animated GIF or WebP files within the byte and pixel limits
 * pass through with only their name and type adjusted; other files are decoded, centre-cropped
 * into an optional aspect-ratio range, scaled down to the pixel budget and, when compression is on
 * and the file is still large, re-encoded as JPEG. Each rewrite goes through saveJpeg, which
 * writes a new UUID-named file; the steps keep working on the in-memory image while `current`
 * tracks the latest file written. messageImageCompressor wraps this in a coroutine that runs the
 * blocking work through QtConcurrent and returns only the file's URI, name and MIME type.
 */
#include "image_preparation.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace kiwa::messaging {

using core::Error;
using core::Result;

// Non-finite or sub-1 sizes become 1. Example with a budget of 100: 40 × 10 is 400 pixels, so
// scaledW = floor(sqrt(100 × 40 / 10)) = 20 and scaledH = floor(20 × 10 / 40) = 5, exactly 100.
// Flooring both keeps the ratio and keeps the product within the budget, apart from the minimum of
// 1.
PixelSize computeDimensionsWithinPixelBudget(double width, double height, qint64 budget) {
    const qint64 w = std::isfinite(width) ? std::max<qint64>(1, qint64(std::floor(width))) : 1;
    const qint64 h = std::isfinite(height) ? std::max<qint64>(1, qint64(std::floor(height))) : 1;
    if (w * h <= budget)
        return {w, h};
    const qint64 scaledW =
        std::max<qint64>(1, qint64(std::floor(std::sqrt(double(budget) * double(w) / double(h)))));
    const qint64 scaledH = std::max<qint64>(1, qint64(std::floor(double(scaledW) * double(h) / double(w))));
    return {scaledW, scaledH};
}

// Any file with a GIF signature counts, whatever its frame count; a WebP counts only when an
// "ANIM" tag appears after its RIFF/WEBP header within the first 64 KiB.
QString animatedImageKind(const QByteArray& head) {
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" &&
        head.left(65536).indexOf("ANIM", 12) >= 0)
        return QStringLiteral("webp");
    return {};
}

namespace {

QString localPath(const QString& fileUri) {
    const QUrl url(fileUri);
    return url.isLocalFile() ? url.toLocalFile() : fileUri;
}

// Example: "photo.png" gives "photo.jpg"; "a.b.png" gives "a.b.jpg", since completeBaseName drops
// only the last suffix; a blank name gives "image.jpg".
QString withExtension(const QString& fileName, const QString& extension) {
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("image.") + extension;
    const QFileInfo info(name);
    const QString base =
        info.completeBaseName().isEmpty() ? QStringLiteral("image") : info.completeBaseName();
    return base + u'.' + extension;
}

// JPEG has no alpha: transparent parts become white rather than black.
QImage flattened(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

// nullopt on a failed write lets callers keep their previous file. fileUri is a plain path here,
// which localPath also accepts.
std::optional<PreparedImage> saveJpeg(const QImage& image, int quality, const QString& fileName,
                                      const QString& folder) {
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(
        QStringLiteral("kiwa-image-%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    if (!flattened(image).save(path, "JPEG", quality))
        return std::nullopt;
    PreparedImage out;
    out.fileUri = path;
    out.fileName = withExtension(fileName, QStringLiteral("jpg"));
    out.mimeType = QStringLiteral("image/jpeg");
    out.width = image.width();
    out.height = image.height();
    out.fileSize = QFileInfo(path).size();
    out.reencoded = true;
    out.jpegQuality = quality;
    return out;
}

// Called only for a ratio outside the range. Example with range 0.5–2: 100 × 400 has ratio 0.25,
// so h = 200 and rows 100–299 are kept.
QImage centreCropped(const QImage& image, double minRatio, double maxRatio) {
    const double ratio = double(image.width()) / double(image.height());
    if (ratio < minRatio) { // too tall: keep the width
        const int h = std::max(1, int(std::lround(image.width() / minRatio)));
        return image.copy(0, (image.height() - h) / 2, image.width(), h);
    }
    const int w = std::max(1, int(std::lround(image.height() * maxRatio)));
    return image.copy((image.width() - w) / 2, 0, w, image.height());
}

} // namespace

// The file is opened only for its size and the first 64 KiB for the animation sniff; decoding goes
// through QImageReader with EXIF orientation applied.
Result<PreparedImage> compressImageBeforeUpload(const QString& fileUri, const QString& fileName,
                                                const QString& mimeType, const ImagePreparation& options) {
    const QString path = localPath(fileUri);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::validation(QStringLiteral("Couldn't read the image"), QStringLiteral("fileUri"));
    const qint64 fileSize = file.size();
    const QByteArray head = file.read(65536);
    file.close();

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();

    PreparedImage current;
    current.fileUri = fileUri;
    current.fileName = fileName;
    current.mimeType = mimeType;
    // An unreadable header leaves the size at 0 × 0, and withinPixels then treats the unknown size
    // as within the limit.
    current.width = natural.isValid() ? natural.width() : 0;
    current.height = natural.isValid() ? natural.height() : 0;
    current.fileSize = fileSize;

    const QString animated = animatedImageKind(head);
    const bool withinPixels =
        !natural.isValid() || qint64(natural.width()) * natural.height() <= IMAGE_UPLOAD_MAX_PIXELS;
    if (!animated.isEmpty() && fileSize <= ANIMATED_IMAGE_PASSTHROUGH_MAX_BYTES && withinPixels) {
        current.fileName = withExtension(fileName, animated);
        current.mimeType = QStringLiteral("image/") + animated;
        return current;
    }

    QImage image = reader.read();
    if (image.isNull())
        return Error::validation(QStringLiteral("Couldn't read the image: %1").arg(reader.errorString()),
                                 QStringLiteral("fileUri"));
    // The decoded size, after orientation, replaces the header size.
    current.width = image.width();
    current.height = image.height();

    if (options.aspectRatioRange) {
        const auto [minRatio, maxRatio] = *options.aspectRatioRange;
        const double ratio = double(image.width()) / double(image.height());
        // A range with min ≤ 0 or max < min disables cropping.
        if (minRatio > 0 && maxRatio >= minRatio && (ratio < minRatio || ratio > maxRatio)) {
            image = centreCropped(image, minRatio, maxRatio);
            if (auto cropped = saveJpeg(image, JPEG_QUALITY_AFTER_CROP, fileName, options.outputFolder))
                current = *cropped;
        }
    }
    // Scaling works on the possibly cropped image; IgnoreAspectRatio does no harm because the
    // target already keeps the ratio.
    if (qint64(image.width()) * image.height() > IMAGE_UPLOAD_MAX_PIXELS) {
        const PixelSize target = computeDimensionsWithinPixelBudget(image.width(), image.height());
        image = image.scaled(int(target.width), int(target.height), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        if (auto scaled = saveJpeg(image, JPEG_QUALITY_AFTER_DOWNSCALE, fileName, options.outputFolder))
            current = *scaled;
    }
    // The threshold is tested on the latest file written, so a crop or downscale that already
    // brought it under skips this third encode; an unknown size of 0 skips it too.
    if (!options.enableCompression || current.fileSize <= 0 ||
        current.fileSize <= IMAGE_UPLOAD_COMPRESSION_THRESHOLD_BYTES)
        return current;
    if (auto smaller = saveJpeg(image, JPEG_QUALITY_SIZE_REENCODE, fileName, options.outputFolder))
        return *smaller;
    return current;
}

namespace {

// The request and options are copied into the worker lambda, so the worker thread holds its own
// copies.
QCoro::Task<Result<core::PreparedFile>> prepareOnWorker(core::UploadImageRequest request, QString folder) {
    ImagePreparation options;
    options.enableCompression = request.enableCompression;
    options.aspectRatioRange = request.aspectRatioRange;
    options.outputFolder = folder;
    auto future = QtConcurrent::run([request, options] {
        return compressImageBeforeUpload(request.fileUri, request.fileName, request.mimeType, options);
    });
    const Result<PreparedImage> prepared = co_await future;
    if (!prepared.ok())
        co_return prepared.error();
    co_return core::PreparedFile{prepared->fileUri, prepared->fileName, prepared->mimeType};
}

} // namespace

// Each call of the returned compressor starts its own worker job, writing into the same output
// folder.
core::ImageCompressor messageImageCompressor(QString outputFolder) {
    return [outputFolder](core::UploadImageRequest request) {
        return prepareOnWorker(std::move(request), outputFolder);
    };
}

} // namespace kiwa::messaging

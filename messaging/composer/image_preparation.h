#pragma once

// Pictures are made small enough to send before they are uploaded: animated GIF/WebP files go as they
// are (within limits), pictures above one megapixel are scaled down and saved as JPEG 0.88, and files
// still above 200 KB are re-encoded at JPEG 0.72. Works on files; call it off the interface thread.

#include "core/im/upload_api.h"
#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace kiwa::messaging {

inline constexpr qint64 IMAGE_UPLOAD_MAX_PIXELS = 1000000;
inline constexpr qint64 IMAGE_UPLOAD_COMPRESSION_THRESHOLD_BYTES = 204800;
inline constexpr qint64 ANIMATED_IMAGE_PASSTHROUGH_MAX_BYTES = 8388608;
inline constexpr int JPEG_QUALITY_AFTER_CROP = 92;
inline constexpr int JPEG_QUALITY_AFTER_DOWNSCALE = 88;
inline constexpr int JPEG_QUALITY_SIZE_REENCODE = 72;

struct PixelSize {
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const PixelSize&) const = default;
};
// Both floored (at least 1); above the budget scaled to it, keeping the aspect ratio.
PixelSize computeDimensionsWithinPixelBudget(double width, double height,
                                             qint64 budget = IMAGE_UPLOAD_MAX_PIXELS);

// "gif" for GIF87a/GIF89a, "webp" for an animated WebP (RIFF…WEBP with "ANIM" in the first 64 KiB),
// else empty.
QString animatedImageKind(const QByteArray& head);

struct ImagePreparation {
    bool enableCompression = true;
    std::optional<std::pair<double, double>> aspectRatioRange; // width/height bounds; not for messages
    QString outputFolder; // where re-encoded files go ("" : the system temporary folder)
};

struct PreparedImage {
    QString fileUri;
    QString fileName;
    QString mimeType;
    qint64 width = 0, height = 0;
    qint64 fileSize = 0;
    bool reencoded = false;
    int jpegQuality = 0; // of the last encoding, 0 when the file is unchanged
};

core::Result<PreparedImage> compressImageBeforeUpload(const QString& fileUri, const QString& fileName,
                                                      const QString& mimeType,
                                                      const ImagePreparation& options = {});

// The uploader's hook: runs the preparation on a worker thread.
core::ImageCompressor messageImageCompressor(QString outputFolder = {});

} // namespace kiwa::messaging

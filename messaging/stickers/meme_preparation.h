#pragma once

// Turning a picked, pasted or dropped picture into a file the sticker service takes: an animated GIF or
// WebP is kept as it is (within the animation limits), any other picture is brought within 512 pixels
// a side and written as WebP, lowering the quality until it fits the still-sticker size limit.
//
//   auto prepared = prepareCustomMeme(fileUri, cacheFolder);   // a copy in cacheFolder
//   ... upload prepared->path ...
//   cleanupPreparedMeme(*prepared);

#include "core/records.h"
#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace kiwa::messaging {

inline constexpr qint64 CUSTOM_MEME_MOTION_MAX_DURATION_MS = 15000;
inline constexpr qint64 CUSTOM_MEME_MOTION_MAX_FRAME_RATE = 20;
inline constexpr qint64 CUSTOM_MEME_MOTION_MAX_FRAMES = 300;
inline constexpr qint64 CUSTOM_MEME_MOTION_MAX_BYTES = 2097152;
inline constexpr qint64 CUSTOM_MEME_STATIC_MAX_BYTES = 262144;
inline constexpr int CUSTOM_MEME_STATIC_START_QUALITY = 80;

inline constexpr QLatin1String MEME_KIND_MOTION{"MOTION"};
inline constexpr QLatin1String MEME_KIND_STATIC{"STATIC_IMAGE"};

struct PreparedMeme {
    QString path;      // a file of our own in the work folder
    QString mediaKind; // MEME_KIND_MOTION or MEME_KIND_STATIC
};

// "MOTION" for an animated GIF or WebP by its first bytes, or for the type "image/gif"; else
// "STATIC_IMAGE".
QString detectCustomMemeKind(const QByteArray& head, const QString& mimeType = {});

// Fails with a message naming what is wrong (too large, too long, too many frames, unsupported or
// undecodable), read by getCustomMemeAddErrorMessageKey.
core::Result<PreparedMeme> prepareCustomMeme(QString fileUri, QString workFolder, QString mimeType = {});
void cleanupPreparedMeme(const PreparedMeme& prepared);

} // namespace kiwa::messaging

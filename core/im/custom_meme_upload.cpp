/*
 * Turns a local GIF or WebP file into a custom sticker. readCustomMemeFile reads and decodes the
 * file locally to get the metadata the upload session checks. uploadCustomMeme then opens the
 * session, hands the bytes to putSignedMedia for the signed PUT and completes the session,
 * stopping at the first failing step with its error.
 */
#include "custom_meme_upload.h"

#include "http_client.h"
#include "im/client_identity.h"
#include "im/im_api.h"
#include "im/upload_api.h"
#include "im_log.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace kiwa::core {

namespace {

// Browsers show a GIF frame without a delay for about a tenth of a second; the duration sent must
// match what people will see, and the service refuses a zero duration.
constexpr int UNDELAYED_FRAME_MS = 100;

// Only these two formats get a content type; an empty result is what readCustomMemeFile refuses.
QString contentTypeOf(const QByteArray& format) {
    if (format == "gif")
        return QStringLiteral("image/gif");
    if (format == "webp")
        return QStringLiteral("image/webp");
    return {};
}

// The frame count, the summed display time and the size of the first frame.
struct Frames {
    qint64 count = 0;
    qint64 durationMs = 0;
    QSize size;
};

// Decodes every frame: the only way the codecs report each frame's delay.
Frames readFrames(QImageReader& reader) {
    Frames frames;
    while (true) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        if (frames.count == 0)
            frames.size = frame.size();
        ++frames.count;
        // The delay reported after a read belongs to the frame just read. A missing or zero delay
        // counts as UNDELAYED_FRAME_MS, so three undelayed frames total 300 ms.
        const int delay = reader.nextImageDelay();
        frames.durationMs += delay > 0 ? delay : UNDELAYED_FRAME_MS;
        // A reader without animation support yields one frame and stops. Otherwise the loop ends
        // when a read returns a null image, keeping the frames decoded until then.
        if (!reader.supportsAnimation())
            break;
    }
    return frames;
}

} // namespace

Result<CustomMemeFile> readCustomMemeFile(QString fileUri) {
    QFile file(localUploadPath(fileUri.trimmed()));
    if (!file.open(QIODevice::ReadOnly))
        return Error::validation(QStringLiteral("Cannot read the sticker file: %1").arg(file.errorString()));
    CustomMemeFile out;
    out.bytes = file.readAll();
    if (out.bytes.isEmpty())
        return Error::validation(QStringLiteral("The sticker file is empty"));

    // The buffer reads out.bytes in place, so those bytes must not change while the reader is in
    // use. The format comes from the content, since a buffer has no file name.
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    out.media.contentType = contentTypeOf(reader.format());
    if (out.media.contentType.isEmpty())
        return Error::validation(
            QStringLiteral("Unsupported sticker format: only GIF and WebP can be uploaded"));
    const Frames frames = readFrames(reader);
    if (frames.count == 0)
        return Error::validation(
            QStringLiteral("Cannot decode the sticker image: %1").arg(reader.errorString()));

    out.media.size = out.bytes.size();
    out.media.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(out.bytes, QCryptographicHash::Sha256).toHex());
    out.media.width = frames.size.width();
    out.media.height = frames.size.height();
    // Any GIF counts as motion even with a single frame; a WebP counts as motion only with more
    // than one frame.
    const bool motion = out.media.contentType == QLatin1String("image/gif") || frames.count > 1;
    out.mediaKind = motion ? QStringLiteral("MOTION") : QStringLiteral("STATIC_IMAGE");
    if (motion) {
        out.media.frameCount = frames.count;
        out.media.durationMs = frames.durationMs;
        // durationMs is positive whenever a frame was read, so the division is defined. For
        // example, 10 frames over 1000 ms give 10, and the result is never below 1.
        out.media.frameRate =
            std::max<qint64>(1, std::llround(double(frames.count) * 1000.0 / double(frames.durationMs)));
    }
    return out;
}

QCoro::Task<Result<void>> CustomMemeUpload::putSignedMedia(UploadSignature signature, QByteArray bytes) {
    QNetworkRequest request{QUrl(signature.url)};
    for (auto it = signature.headers.cbegin(); it != signature.headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Only the signature's own headers are set: the manager is used directly, so the client's
    // Authorization and base query are not added.
    QPointer<QNetworkReply> reply = m_http.networkAccessManager().put(request, bytes);
    co_await reply.data();
    // The QPointer becomes null if the reply was destroyed while awaited, which is reported as a
    // network error instead of touching a deleted object.
    if (!reply)
        co_return Error::network(QStringLiteral("upload cancelled"));
    // Deferred deletion keeps the reply readable for its status and body on the next line.
    reply->deleteLater();
    co_return storageReplyOutcome(*reply, CUSTOM_MEME_UPLOAD_FAILED_PREFIX, false);
}

QCoro::Task<Result<CustomMemeCatalogItem>> CustomMemeUpload::uploadCustomMeme(QString fileUri) {
    Result<CustomMemeFile> file = readCustomMemeFile(fileUri);
    if (!file.ok())
        co_return file.error();

    UploadSessionRequest request;
    request.clientRequestId = newClientMessageId();
    request.mediaKind = file->mediaKind;
    request.media = file->media;
    const Result<UploadSessionResponse> session = co_await m_im.createCustomMemeUploadSession(request);
    if (!session.ok())
        co_return session.error();

    // Without a "media" signature there is nowhere to PUT the bytes, so the session is abandoned
    // before any upload.
    const auto media = session->signatures.constFind(QString(CUSTOM_MEME_MEDIA_SIGNATURE));
    if (media == session->signatures.cend()) {
        qCWarning(lcIm) << "[meme] upload session without a media signature";
        co_return Error::validation(QString(MISSING_MEDIA_UPLOAD_SIGNATURE_MESSAGE));
    }
    const UploadSignature signature = *media;
    const Result<void> uploaded = co_await putSignedMedia(signature, file->bytes);
    if (!uploaded.ok()) {
        qCWarning(lcIm) << "[meme] media upload failed" << uploaded.error().httpStatus.value_or(0);
        co_return uploaded.error();
    }
    const QString sessionId = session->sessionId;
    // Completion is requested only after the bytes were accepted, and its result is returned
    // unchanged.
    const Result<CustomMemeCatalogItem> completed = co_await m_im.completeCustomMemeUpload(sessionId);
    co_return completed;
}

} // namespace kiwa::core

#pragma once

// Adding a custom sticker from a prepared GIF or WebP file: open an upload session with the file's
// metadata, PUT the bytes to the session's signed "media" URL, then complete the session. Stateless and
// never retrying; the sticker panel decides when to call it and stores the result.

#include "records.h"
#include "result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kiwa::core {

class HttpClient;
class ImApi;

inline constexpr QLatin1String MISSING_MEDIA_UPLOAD_SIGNATURE_MESSAGE{"Missing media upload signature"};
inline constexpr QLatin1String CUSTOM_MEME_UPLOAD_FAILED_PREFIX{"Upload failed: "};
// The signature the upload session names for the sticker's bytes.
inline constexpr QLatin1String CUSTOM_MEME_MEDIA_SIGNATURE{"media"};

// A sticker file as it will be uploaded: its bytes, its kind ("MOTION" for any GIF and for animated
// WebP, else "STATIC_IMAGE") and the metadata the service checks the bytes against.
struct CustomMemeFile {
    QByteArray bytes;
    QString mediaKind;
    MediaMetadata media;
};

// Reads a GIF or WebP file (a local path or a file: URL) through the platform's image codecs.
Result<CustomMemeFile> readCustomMemeFile(QString fileUri);

class CustomMemeUpload {
public:
    // The PUT goes through the HTTP client's network access manager, without its auth headers: the
    // signed URL carries its own authorisation.
    CustomMemeUpload(ImApi& im, HttpClient& http)
        : m_im(im)
        , m_http(http) {}

    // Resolves to the new custom sticker.
    QCoro::Task<Result<CustomMemeCatalogItem>> uploadCustomMeme(QString fileUri);
    // PUTs `bytes` to the signature's url with its headers; a status outside 200-299 fails with
    // "Upload failed: <status> <body>".
    QCoro::Task<Result<void>> putSignedMedia(UploadSignature signature, QByteArray bytes);

private:
    ImApi& m_im;
    HttpClient& m_http;
};

} // namespace kiwa::core

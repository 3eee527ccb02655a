#pragma once

// Attachment upload: the upload signature from the service, then a browser-style form upload of the
// file to the object storage that the signature names (multipart, on the shared network manager).
// Stateless, never retrying.

#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QNetworkReply;

namespace kiwa::core {

class HttpClient;

struct UploadResult {
    QString url; // where the object can be read
    QString host;
    QString objectKey;
};

struct UploadFileRequest {
    QString scene;   // one of ATTACHMENT_SCENES
    QString fileUri; // a local path or a file: URL
    QString fileName;
    QString mimeType;
    std::optional<QString> conversationId;
};

struct UploadImageRequest {
    QString scene;
    QString fileUri;
    QString fileName;
    QString mimeType;
    std::optional<QString> conversationId;
    bool enableCompression = true;
    std::optional<std::pair<double, double>> aspectRatioRange;
    bool preserveAnimation = false;
};

// The file handed to the upload after image preparation.
struct PreparedFile {
    QString fileUri;
    QString fileName;
    QString mimeType;
};

// Image preparation (resizing and re-encoding) is the composer's; without one the file goes as it is.
using ImageCompressor = std::function<QCoro::Task<Result<PreparedFile>>(UploadImageRequest request)>;

// An upload failure of uploadImageFile, carried in an Error's `data` as
// {"name": "ImageUploadError", "code": <code>, "cause": {...}}.
inline constexpr QLatin1String IMAGE_UPLOAD_ERROR_NAME{"ImageUploadError"};
struct ImageUploadError {
    QString code; // "INVALID_INPUT", "SIGNATURE_FAILED", "UPLOAD_FAILED", "UNKNOWN"
    QString message;
    Error cause;

    Error toError() const;
    // The ImageUploadError an Error carries, if any.
    static std::optional<ImageUploadError> from(const Error& error);
    // Classifies any failure by its message; an ImageUploadError passes unchanged.
    static ImageUploadError classify(const Error& error);
};

inline constexpr QLatin1String UPLOAD_SIGNATURE_MISSING_FIELDS_MESSAGE{
    "Upload signature response is missing required fields."};
inline constexpr QLatin1String SIGNED_FORM_UPLOAD_FAILED_PREFIX{"Signed form upload failed: "};

// signUrl (trimmed) when non-empty, else host without trailing slashes + "/" + key without leading ones.
QString resolveUploadUrl(const UploadSignatureResponse& signature);

// The local path of a file:// URI; anything else is taken as a path already.
QString localUploadPath(const QString& fileUri);

// How a finished request to the object storage ended: success on a 2xx answer, a network error
// without an answer, else an HTTP error reading `failurePrefix`, the status, (the reason phrase and
// " - " when asked for) and the body.
Result<void> storageReplyOutcome(QNetworkReply& reply, QLatin1String failurePrefix, bool withReasonPhrase);

class UploadApi {
public:
    explicit UploadApi(HttpClient& http, ImageCompressor compressor = {})
        : m_http(http)
        , m_compressor(std::move(compressor)) {}

    QCoro::Task<Result<UploadSignatureResponse>>
    requestUploadSignature(QString scene, QString fileName, std::optional<QString> conversationId = {});
    // POSTs the form: key, policy, OSSAccessKeyId, signature, success_action_status "200", file.
    QCoro::Task<Result<void>> uploadWithSignedForm(UploadSignatureResponse signature, QString fileUri,
                                                   QString fileName, QString mimeType);
    QCoro::Task<Result<UploadResult>> uploadFileToTos(UploadFileRequest request);
    // Failures are ImageUploadErrors (ImageUploadError::from).
    QCoro::Task<Result<UploadResult>> uploadImageFile(UploadImageRequest request);

private:
    HttpClient& m_http;
    ImageCompressor m_compressor;
};

} // namespace kiwa::core

/*
 * Uploads attachments in two steps: it asks the service for an upload signature, then posts a
 * multipart form carrying that signature and the file to the storage host it names.
 * uploadFileToTos checks arguments, gets the signature, uploads through uploadWithSignedForm and
 * builds the readable URL. uploadImageFile adds an optional compressor in front and wraps every
 * failure as an ImageUploadError. That error travels inside a plain Error's data through causeJson
 * and causeFromJson. classify labels errors that arrive unwrapped by looking for the messages
 * produced in this file.
 */
#include "upload_api.h"

#include "api_support.h"
#include "http_client.h"
#include "im_log.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace kiwa::core {

QString localUploadPath(const QString& fileUri) {
    const QUrl url(fileUri);
    return url.isLocalFile() ? url.toLocalFile() : fileUri;
}

namespace {

// Whitespace-only values count as missing; the argument name is attached to the error as its
// field.
std::optional<Error> requireArgument(const QString& value, QLatin1String name) {
    if (!value.trimmed().isEmpty())
        return std::nullopt;
    return Error::validation(QString(name) + QStringLiteral(" is required."), QString(name));
}

// Absent optional fields are left out, so causeFromJson can tell them apart from zero values.
QJsonObject causeJson(const Error& error) {
    QJsonObject cause{{QStringLiteral("kind"), errorKindName(error.kind)},
                      {QStringLiteral("message"), error.message}};
    if (error.code)
        cause.insert(QStringLiteral("code"), double(*error.code));
    if (error.httpStatus)
        cause.insert(QStringLiteral("httpStatus"), *error.httpStatus);
    if (!error.data.isUndefined())
        cause.insert(QStringLiteral("data"), error.data);
    return cause;
}

// An unknown kind name leaves the Error's default kind, and a missing "data" gives an undefined
// value, mirroring causeJson.
Error causeFromJson(const QJsonObject& cause) {
    Error error;
    const QString kind = cause.value(QStringLiteral("kind")).toString();
    for (ErrorKind k :
         {ErrorKind::Network, ErrorKind::Http, ErrorKind::Biz, ErrorKind::Malformed, ErrorKind::Validation})
        if (errorKindName(k) == kind)
            error.kind = k;
    error.message = cause.value(QStringLiteral("message")).toString();
    if (cause.contains(QStringLiteral("code")))
        error.code = qint64(cause.value(QStringLiteral("code")).toDouble());
    if (cause.contains(QStringLiteral("httpStatus")))
        error.httpStatus = cause.value(QStringLiteral("httpStatus")).toInt();
    error.data = cause.value(QStringLiteral("data"));
    return error;
}

// The form, in the storage service's field order; the form and the file live as long as the reply.
QNetworkReply* postSignedForm(QNetworkAccessManager& nam, const UploadSignatureResponse& signature,
                              const QString& fileUri, const QString& fileName, const QString& mimeType,
                              QString& openError) {
    // A unique_ptr frees the file on the early return; on success the form takes it over.
    auto file = std::make_unique<QFile>(localUploadPath(fileUri));
    if (!file->open(QIODevice::ReadOnly)) {
        openError = QStringLiteral("Cannot read the file to upload: %1").arg(file->errorString());
        return nullptr;
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto field = [form](const char* name, const QString& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
        part.setBody(value.toUtf8());
        form->append(part);
    };
    field("key", signature.objectKey);
    field("policy", signature.policy);
    field("OSSAccessKeyId", signature.accessKeyId);
    field("signature", signature.signature);
    field("success_action_status", QStringLiteral("200"));
    QHttpPart filePart;
    QString quotedName = fileName;
    // Escaping quotes keeps the name from closing the quoted parameter: a"b.png becomes a%22b.png.
    quotedName.replace(QLatin1Char('"'), QLatin1String("%22"));
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quotedName));
    if (!mimeType.isEmpty())
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    filePart.setBodyDevice(file.get());
    // Ownership passes only after the part points at the file, so the form deletes it.
    file.release()->setParent(form);
    form->append(filePart);
    QNetworkReply* reply = nam.post(QNetworkRequest(QUrl(signature.host)), form);
    // Parenting the form to the reply frees the form and the file when the reply is deleted.
    form->setParent(reply);
    return reply;
}

Error invalidInput(const Error& cause) {
    return ImageUploadError{QStringLiteral("INVALID_INPUT"), cause.message, cause}.toError();
}

// The first blank argument of an upload, as "<name> is required.".
std::optional<Error> firstMissingArgument(const QString& scene, const QString& fileUri,
                                          const QString& fileName) {
    if (auto e = requireArgument(scene, QLatin1String("scene")))
        return e;
    if (auto e = requireArgument(fileUri, QLatin1String("fileUri")))
        return e;
    return requireArgument(fileName, QLatin1String("fileName"));
}

QJsonObject withCause(const Error& error) {
    return QJsonObject{{QStringLiteral("cause"), causeJson(error)}};
}

} // namespace

// Kind and httpStatus are copied from the cause, so callers that branch on them still see a
// network or HTTP failure.
Error ImageUploadError::toError() const {
    Error error;
    error.kind = cause.kind;
    error.message = message;
    error.httpStatus = cause.httpStatus;
    error.data = QJsonObject{{QStringLiteral("name"), QString(IMAGE_UPLOAD_ERROR_NAME)},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("cause"), causeJson(cause)}};
    return error;
}

// Recognizes a carried error only by data.name, ignoring kind and message.
std::optional<ImageUploadError> ImageUploadError::from(const Error& error) {
    const QJsonObject data = error.data.toObject();
    if (data.value(QStringLiteral("name")).toString() != IMAGE_UPLOAD_ERROR_NAME)
        return std::nullopt;
    return ImageUploadError{data.value(QStringLiteral("code")).toString(), error.message,
                            causeFromJson(data.value(QStringLiteral("cause")).toObject())};
}

// Substring order decides the code: the missing-fields message contains "Upload signature" and
// becomes SIGNATURE_FAILED, and a message starting with the form-upload prefix becomes
// UPLOAD_FAILED. An empty message gets a default text.
ImageUploadError ImageUploadError::classify(const Error& error) {
    if (auto known = from(error))
        return *known;
    const QString& m = error.message;
    QString code = QStringLiteral("UNKNOWN");
    if (m.contains(QLatin1String("scene is required")) || m.contains(QLatin1String("fileUri is required")) ||
        m.contains(QLatin1String("fileName is required")))
        code = QStringLiteral("INVALID_INPUT");
    else if (m.contains(QLatin1String("Upload signature")))
        code = QStringLiteral("SIGNATURE_FAILED");
    else if (m.contains(QLatin1String("Signed form upload failed")))
        code = QStringLiteral("UPLOAD_FAILED");
    return ImageUploadError{code, m.isEmpty() ? QStringLiteral("Unknown upload error.") : m, error};
}

QString resolveUploadUrl(const UploadSignatureResponse& signature) {
    const QString signUrl = signature.signUrl.value_or(QString()).trimmed();
    if (!signUrl.isEmpty())
        return signUrl;
    QString host = signature.host;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    QString key = signature.objectKey;
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return host + QLatin1Char('/') + key;
}

// conversationId joins the query only when given; the reply is checked against the signature
// schema.
QCoro::Task<Result<UploadSignatureResponse>>
UploadApi::requestUploadSignature(QString scene, QString fileName, std::optional<QString> conversationId) {
    RequestOptions options;
    options.query.set(QStringLiteral("scene"), scene);
    options.query.set(QStringLiteral("fileName"), fileName);
    if (conversationId)
        options.query.set(QStringLiteral("conversationId"), *conversationId);
    co_return api::validate(uploadSignatureResponseSchema,
                            co_await m_http.get(QStringLiteral("/api/attachment/oss/signature"), options));
}

// A reply with no status never reached the server; e.g. 403 with reason "Forbidden" and body
// "denied" reads "Signed form upload failed: 403 Forbidden - denied".
Result<void> storageReplyOutcome(QNetworkReply& reply, QLatin1String failurePrefix, bool withReasonPhrase) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return Error::network(reply.errorString());
    const int code = status.toInt();
    if (code >= 200 && code < 300)
        return Result<void>::success();
    Error error;
    error.kind = ErrorKind::Http;
    error.httpStatus = code;
    error.message = failurePrefix + QString::number(code) + QLatin1Char(' ');
    if (withReasonPhrase)
        error.message +=
            reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() + QStringLiteral(" - ");
    error.message += QString::fromUtf8(reply.readAll());
    return error;
}

QCoro::Task<Result<void>> UploadApi::uploadWithSignedForm(UploadSignatureResponse signature, QString fileUri,
                                                          QString fileName, QString mimeType) {
    QString openError;
    // A QPointer notices if the reply is destroyed while the coroutine is suspended.
    QPointer<QNetworkReply> reply =
        postSignedForm(m_http.networkAccessManager(), signature, fileUri, fileName, mimeType, openError);
    if (!reply)
        co_return Error::network(openError);
    co_await reply.data();
    if (!reply)
        co_return Error::network(QStringLiteral("upload cancelled"));
    // Deletion is deferred to the event loop, so the reply can still be read below; the form and
    // file go with it.
    reply->deleteLater();
    co_return storageReplyOutcome(*reply, SIGNED_FORM_UPLOAD_FAILED_PREFIX, true);
}

QCoro::Task<Result<UploadResult>> UploadApi::uploadFileToTos(UploadFileRequest request) {
    const QString scene = request.scene.trimmed();
    const QString fileUri = request.fileUri.trimmed();
    const QString fileName = request.fileName.trimmed();
    // The arguments are trimmed first, so whitespace-only input is reported here as missing.
    if (const std::optional<Error> missing = firstMissingArgument(scene, fileUri, fileName))
        co_return *missing;

    const Result<UploadSignatureResponse> signature =
        co_await requestUploadSignature(scene, fileName, request.conversationId);
    if (!signature.ok()) {
        qCWarning(lcIm) << "[upload] requestUploadSignature failed" << signature.error().toString();
        // Network and HTTP failures pass unchanged; a validation failure (a reply that does not
        // fit the schema) becomes the fixed missing-fields message, with the original kept under
        // data.cause.
        if (signature.error().kind != ErrorKind::Validation)
            co_return signature.error();
        Error missing = Error::validation(QString(UPLOAD_SIGNATURE_MISSING_FIELDS_MESSAGE));
        missing.data = withCause(signature.error());
        co_return missing;
    }

    const Result<void> uploaded =
        co_await uploadWithSignedForm(*signature, fileUri, fileName, request.mimeType);
    if (!uploaded.ok()) {
        qCWarning(lcIm) << "[upload] uploadWithSignedForm failed" << uploaded.error().toString();
        co_return uploaded.error();
    }
    co_return UploadResult{resolveUploadUrl(*signature), signature->host, signature->objectKey};
}

// Every failure leaves as an ImageUploadError: blank arguments are INVALID_INPUT, and the others
// are classified by message.
QCoro::Task<Result<UploadResult>> UploadApi::uploadImageFile(UploadImageRequest request) {
    if (const std::optional<Error> missing =
            firstMissingArgument(request.scene, request.fileUri, request.fileName))
        co_return invalidInput(*missing);
    PreparedFile prepared{request.fileUri.trimmed(), request.fileName.trimmed(), request.mimeType};
    if (m_compressor) {
        // The compressor gets the whole request, including the compression and aspect-ratio
        // options, and its result replaces the trimmed original.
        const Result<PreparedFile> compressed = co_await m_compressor(request);
        if (!compressed.ok())
            co_return ImageUploadError::classify(compressed.error()).toError();
        prepared = *compressed;
    }
    // A named request: GCC 12 destroys a braced temporary inside a co_await expression twice.
    UploadFileRequest fileRequest;
    fileRequest.scene = request.scene;
    fileRequest.fileUri = prepared.fileUri;
    fileRequest.fileName = prepared.fileName;
    fileRequest.mimeType = prepared.mimeType;
    fileRequest.conversationId = request.conversationId;
    const Result<UploadResult> uploaded = co_await uploadFileToTos(std::move(fileRequest));
    // E.g. a failed storage POST carries the form-upload prefix and becomes UPLOAD_FAILED, keeping
    // its HTTP status.
    if (!uploaded.ok())
        co_return ImageUploadError::classify(uploaded.error()).toError();
    co_return uploaded;
}

} // namespace kiwa::core

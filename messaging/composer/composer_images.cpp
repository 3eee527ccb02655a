/*
 * Turns picked files or clipboard pixels into PickedAsset records, builds the uploader that
 * prepares each picture and sends it to the upload service, and keeps the composer's attached
 * pictures as a list model for the view. Adding assets appends rows and launches one detached
 * coroutine per picture through startUpload and runUpload. Each coroutine reports its outcome,
 * then writes the row's status back only if the model still exists, the generation still matches
 * and the row's id is still present. The generation counter, bumped by clear and by a conversation
 * change, is the shared state that lets stale answers be dropped. ensureAllUploaded waits on
 * uploadSettled, so setStatus, removeImage and a non-empty clear all emit it.
 */
#include "messaging/composer/composer_images.h"

#include "core/analytics.h"
#include "core/im/client_identity.h"
#include "core/im/upload_api.h"
#include "messaging/composer/image_preparation.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

namespace kiwa::messaging {

namespace {

// Accepts both "file:" URLs and plain paths; anything that is not a local-file URL is passed
// through unchanged as a path.
QString localPath(const QString& uri) {
    const QUrl url(uri);
    return url.isLocalFile() ? url.toLocalFile() : uri;
}

core::Error readError(const QString& message) {
    return core::Error::validation(message);
}

// Arguments are taken by value because this is a coroutine and references could dangle after the
// first suspension. The compressor runs first and its output is uploaded; either failure is
// returned as it is, and a failed preparation never reaches the upload.
QCoro::Task<core::Result<RemoteMedia>> uploadComposerImage(core::UploadApi* upload,
                                                           core::ImageCompressor compressor,
                                                           PickedAsset asset, QString conversationId) {
    core::UploadImageRequest request;
    request.scene = QStringLiteral("message_image");
    request.fileUri = asset.fileUri;
    request.fileName = asset.fileName;
    request.mimeType = asset.mimeType;
    request.conversationId = conversationId;
    request.preserveAnimation = true;
    auto preparing = compressor(request);
    const core::Result<core::PreparedFile> prepared = co_await std::move(preparing);
    if (!prepared.ok())
        co_return prepared.error();
    // The same request is reused: its file fields are swapped for the prepared copy, so the upload
    // sends the prepared file rather than the picked one.
    request.fileUri = prepared->fileUri;
    request.fileName = prepared->fileName;
    request.mimeType = prepared->mimeType;
    // Prepared already: the upload must not shrink it a second time.
    request.enableCompression = false;
    auto uploading = upload->uploadImageFile(request);
    const core::Result<core::UploadResult> uploaded = co_await std::move(uploading);
    if (!uploaded.ok())
        co_return uploaded.error();
    co_return RemoteMedia{uploaded->url, uploaded->objectKey};
}

// Used when no UploadApi was given: every upload then fails with a network error, so images end in
// "failed" instead of staying in "uploading".
QCoro::Task<core::Result<RemoteMedia>> noUploader() {
    co_return core::Error::network(QStringLiteral("No upload service."));
}

} // namespace

// Only the header is decoded, through QImageReader::size, so an unreadable file or one with an
// empty size is rejected before any row exists. fileUri is always normalised to a file URL, even
// when a plain path was given.
core::Result<PickedAsset> pickedAssetFromFile(const QString& uri) {
    const QString path = localPath(uri);
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return readError(QStringLiteral("Not a readable picture: ") + QFileInfo(path).fileName());
    PickedAsset asset;
    asset.fileUri = QUrl::fromLocalFile(path).toString();
    asset.fileName = QFileInfo(path).fileName();
    // A path with no file name part gives an empty name; the fallback keeps the upload's file name
    // non-empty.
    if (asset.fileName.isEmpty())
        asset.fileName = QStringLiteral("image.jpg");
    asset.mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    asset.width = size.width();
    asset.height = size.height();
    asset.fileSize = QFileInfo(path).size();
    return asset;
}

// The pixels go to a PNG with a random 12-character suffix, so successive pastes never overwrite
// each other. The file is then read back through pickedAssetFromFile, so pasted and picked
// pictures share one shape. The fixed display name replaces the random one only on success.
core::Result<PickedAsset> pickedAssetFromImage(const QImage& image, const QString& folder) {
    if (image.isNull())
        return readError(QStringLiteral("The clipboard picture is empty."));
    // mkpath's result is not checked; a missing folder shows up as the save failure below.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        QStringLiteral("pasted-image-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
    if (!image.save(path, "PNG"))
        return readError(QStringLiteral("The clipboard picture could not be kept."));
    core::Result<PickedAsset> asset = pickedAssetFromFile(path);
    if (asset.ok())
        asset->fileName = QStringLiteral("pasted-image.png");
    return asset;
}

// The returned function keeps the raw UploadApi pointer and uses it each time an upload starts, so
// the pointer must stay valid as long as the function does. One compressor is built here and
// shared by every upload.
ComposerImageUploader makeComposerImageUploader(core::UploadApi* upload, QString preparedFolder) {
    if (!upload)
        return [](PickedAsset, QString) { return noUploader(); };
    core::ImageCompressor compressor = messageImageCompressor(std::move(preparedFolder));
    return [upload, compressor](PickedAsset asset, QString conversationId) {
        return uploadComposerImage(upload, compressor, std::move(asset), std::move(conversationId));
    };
}

ComposerImages::ComposerImages(ComposerImageUploader uploader, QObject* parent)
    : QAbstractListModel(parent)
    , m_uploader(std::move(uploader)) {}

// A flat list: only the invisible root has rows.
int ComposerImages::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ComposerImages::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const ComposerImage& image = m_images.at(index.row());
    switch (role) {
    case IdRole:
        return image.id;
    case LocalUriRole:
        return image.asset.fileUri;
    case StatusRole:
        return image.status;
    case WidthRole:
        // Width and height are the size scaled within the pixel budget, not the file's natural
        // size, and are handed to the view as doubles.
        return double(image.width);
    case HeightRole:
        return double(image.height);
    default:
        return {};
    }
}

QHash<int, QByteArray> ComposerImages::roleNames() const {
    return {{IdRole, "imageId"},
            {LocalUriRole, "localUri"},
            {StatusRole, "status"},
            {WidthRole, "imageWidth"},
            {HeightRole, "imageHeight"}};
}

bool ComposerImages::hasUploading() const {
    return std::any_of(m_images.cbegin(), m_images.cend(),
                       [](const ComposerImage& i) { return i.status == QLatin1String("uploading"); });
}

bool ComposerImages::hasFailed() const {
    return std::any_of(m_images.cbegin(), m_images.cend(),
                       [](const ComposerImage& i) { return i.status == QLatin1String("failed"); });
}

// The same id is a no-op. A new one drops all images and bumps the generation, even when the list
// is already empty, so answers for the previous conversation are ignored.
void ComposerImages::setConversationId(const QString& conversationId) {
    if (conversationId == m_conversationId)
        return;
    m_conversationId = conversationId;
    clear();
}

// Example: with one image attached and four assets given, remainingSlots is 2, so the first two
// are taken and the last two are ignored; the caller learns the count from the return value.
int ComposerImages::addAssets(const QList<PickedAsset>& assets) {
    const int taken = qMin(int(assets.size()), remainingSlots());
    if (taken <= 0)
        return 0;
    beginInsertRows({}, count(), count() + taken - 1);
    for (int i = 0; i < taken; ++i) {
        ComposerImage image;
        image.id = core::newClientMessageId();
        image.asset = assets.at(i);
        const PixelSize size =
            computeDimensionsWithinPixelBudget(double(image.asset.width), double(image.asset.height));
        image.width = size.width;
        image.height = size.height;
        m_images.append(image);
    }
    endInsertRows();
    // Uploads start only after the rows are inserted, over the newly appended tail, so runUpload
    // can always find their ids.
    for (int i = count() - taken; i < count(); ++i)
        startUpload(m_images[i]);
    Q_EMIT imagesChanged();
    return taken;
}

void ComposerImages::removeImage(const QString& id) {
    const int row = indexOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_images.removeAt(row);
    endRemoveRows();
    Q_EMIT imagesChanged();
    Q_EMIT uploadSettled(); // a waiter may have been waiting on this one
}

// Only failed rows restart, so a repeated call cannot start a second upload for a row that is
// uploading or ready.
void ComposerImages::retryUpload(const QString& id) {
    const int row = indexOf(id);
    if (row < 0 || m_images.at(row).status != QLatin1String("failed"))
        return;
    startUpload(m_images[row]);
    Q_EMIT dataChanged(index(row), index(row), {StatusRole});
    Q_EMIT imagesChanged();
}

// The generation is bumped before the empty check, so even clearing an empty list invalidates any
// answer still on its way.
void ComposerImages::clear() {
    ++m_generation;
    if (m_images.isEmpty())
        return;
    beginResetModel();
    m_images.clear();
    endResetModel();
    Q_EMIT imagesChanged();
    Q_EMIT uploadSettled();
}

// The remote result is reset so a retried row never carries an earlier upload's media. runUpload's
// task is not awaited here; it reaches back into the model only through the QPointer.
void ComposerImages::startUpload(ComposerImage& image) {
    image.status = QStringLiteral("uploading");
    image.remote.reset();
    runUpload(QPointer<ComposerImages>(this), m_generation, image.id, image.asset, m_conversationId,
              m_uploader);
}

// Static, with every argument by value, so nothing refers into m_images or this across the
// suspension; the QPointer tells whether the model was destroyed meanwhile.
QCoro::Task<void> ComposerImages::runUpload(QPointer<ComposerImages> self, quint64 generation, QString id,
                                            PickedAsset asset, QString conversationId,
                                            ComposerImageUploader uploader) {
    // fileSize and mimeType are copied before the asset is moved into the uploader, because the
    // report below needs them.
    const qint64 fileSize = asset.fileSize;
    const QString mimeType = asset.mimeType;
    auto uploading = uploader(std::move(asset), std::move(conversationId));
    const core::Result<RemoteMedia> result = co_await std::move(uploading);
    if (!self)
        co_return;
    // The report is emitted even for a stale generation, so usage reporting sees every finished
    // upload; only the row update is skipped.
    Q_EMIT self->uploadReported(result.ok(), fileSize, mimeType,
                                result.ok() ? QJsonObject() : core::resolveErrorProps(result.error()));
    if (self->m_generation != generation)
        co_return;
    // Looked up by id, not by the original row, because rows may have been removed or shifted
    // while the upload ran.
    const int row = self->indexOf(id);
    if (row < 0)
        co_return;
    if (result.ok())
        self->setStatus(row, QStringLiteral("ready"), *result);
    else
        self->setStatus(row, QStringLiteral("failed"), std::nullopt);
}

// The uploadSettled emitted here wakes the wait loop in ensureAllUploaded.
void ComposerImages::setStatus(int row, const QString& status, std::optional<RemoteMedia> remote) {
    m_images[row].status = status;
    m_images[row].remote = std::move(remote);
    Q_EMIT dataChanged(index(row), index(row), {StatusRole});
    Q_EMIT imagesChanged();
    Q_EMIT uploadSettled();
}

int ComposerImages::indexOf(const QString& id) const {
    for (int i = 0; i < count(); ++i) {
        if (m_images.at(i).id == id)
            return i;
    }
    return -1;
}

// Example: with rows ready, failed and uploading, the failed one is restarted, the loop waits
// until neither is uploading, and the result is all three as ComposedImages, or nullopt if either
// ended failed.
QCoro::Task<std::optional<QList<ComposedImage>>> ComposerImages::ensureAllUploaded() {
    QPointer<ComposerImages> self(this);
    const quint64 generation = m_generation;
    // retryUpload only rewrites a row's status and remote, never adds or removes rows, so this
    // iteration stays valid.
    for (const ComposerImage& image : std::as_const(m_images)) {
        if (image.status == QLatin1String("failed"))
            retryUpload(image.id);
    }
    // The condition is checked again after each wake, because uploadSettled also fires for
    // removals, clears and other rows.
    while (self && self->m_generation == generation && self->hasUploading()) {
        auto settled = qCoro(self.data(), &ComposerImages::uploadSettled);
        co_await std::move(settled);
    }
    // A destroyed model, a cleared or switched conversation, or any remaining failure gives
    // nullopt rather than a partial set.
    if (!self || self->m_generation != generation || self->hasFailed())
        co_return std::nullopt;
    QList<ComposedImage> ready;
    for (const ComposerImage& image : std::as_const(self->m_images)) {
        ComposedImage composed;
        composed.clientMessageId = image.id;
        composed.localUri = image.asset.fileUri;
        composed.width = double(image.width);
        composed.height = double(image.height);
        composed.remote = image.remote.value_or(RemoteMedia{});
        ready.append(composed);
    }
    co_return ready;
}

} // namespace kiwa::messaging

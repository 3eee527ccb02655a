#pragma once

// The pictures attached to the next message of one conversation: up to three, each uploading as soon
// as it is picked while the user keeps typing. A failed upload stays with a retry mark and blocks the
// send until it succeeds; a new conversation drops the set (late upload answers for it are ignored).
//
//   ComposerImages images(uploader);
//   images.setConversationId(id);
//   images.addAssets({pickedAssetFromFile(path).value()});
//   auto ready = co_await images.ensureAllUploaded();   // nullopt when any upload failed

#include "core/result.h"
#include "messaging/chat/chat_session.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QImage;

namespace kiwa::core {
class UploadApi;
}

namespace kiwa::messaging {

inline constexpr int MAX_COMPOSER_IMAGES = 3;

// A picture picked from the album, the clipboard or a drop.
struct PickedAsset {
    QString fileUri;
    QString fileName;
    QString mimeType;
    qint64 width = 0, height = 0;
    qint64 fileSize = 0;
};

// Reads a picture file's type and natural size by decoding its header; an error when it is no picture
// this build can read.
core::Result<PickedAsset> pickedAssetFromFile(const QString& path);
// Writes clipboard pixels as "pasted-image.png" into `folder` (a fresh name each time).
core::Result<PickedAsset> pickedAssetFromImage(const QImage& image, const QString& folder);

// Uploads one picked picture for `conversationId` (prepared, then sent to the object storage).
using ComposerImageUploader =
    std::function<QCoro::Task<core::Result<RemoteMedia>>(PickedAsset asset, QString conversationId)>;
// The real one: messageImageCompressor() then UploadApi::uploadImageFile with scene "message_image".
ComposerImageUploader makeComposerImageUploader(core::UploadApi* upload, QString preparedFolder);

struct ComposerImage {
    QString id; // a client message id: the picture's identity in the composer
    PickedAsset asset;
    qint64 width = 0, height = 0; // within the pixel budget
    QString status;               // "uploading", "ready" or "failed"
    std::optional<RemoteMedia> remote;
};

class ComposerImages : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY imagesChanged)
    Q_PROPERTY(int remainingSlots READ remainingSlots NOTIFY imagesChanged)
    Q_PROPERTY(bool hasUploading READ hasUploading NOTIFY imagesChanged)
    Q_PROPERTY(bool hasFailed READ hasFailed NOTIFY imagesChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, LocalUriRole, StatusRole, WidthRole, HeightRole };

    explicit ComposerImages(ComposerImageUploader uploader, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ComposerImage>& images() const { return m_images; }
    int count() const { return int(m_images.size()); }
    int remainingSlots() const { return qMax(0, MAX_COMPOSER_IMAGES - count()); }
    bool hasUploading() const;
    bool hasFailed() const;

    // Another conversation: the set is dropped.
    void setConversationId(const QString& conversationId);
    // Takes as many as there are free slots (the rest are ignored) and starts their uploads; answers
    // how many were taken.
    int addAssets(const QList<PickedAsset>& assets);
    Q_INVOKABLE void removeImage(const QString& id);
    // Failed images only: uploads again from the kept asset.
    Q_INVOKABLE void retryUpload(const QString& id);
    Q_INVOKABLE void clear();
    // Failed images upload again and running uploads are waited for; the uploaded set, or nullopt
    // when any failed (or the set was replaced meanwhile).
    QCoro::Task<std::optional<QList<ComposedImage>>> ensureAllUploaded();

Q_SIGNALS:
    void imagesChanged();
    // One upload finished (either way).
    void uploadSettled();
    // For the usage report: an upload's outcome with what was uploaded (`error` holds error_code and
    // error_message on failure).
    void uploadReported(bool ok, qint64 fileSize, const QString& mimeType, const QJsonObject& error);

private:
    static QCoro::Task<void> runUpload(QPointer<ComposerImages> self, quint64 generation, QString id,
                                       PickedAsset asset, QString conversationId,
                                       ComposerImageUploader uploader);
    void startUpload(ComposerImage& image);
    int indexOf(const QString& id) const;
    void setStatus(int row, const QString& status, std::optional<RemoteMedia> remote);

    ComposerImageUploader m_uploader;
    QString m_conversationId;
    quint64 m_generation = 0; // a new set for every conversation or clear
    QList<ComposerImage> m_images;
};

} // namespace kiwa::messaging

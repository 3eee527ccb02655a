/*
 * Backs the custom sticker tab with a QObject that holds the current user's list, exposes it to
 * the UI as variant maps, and runs reload, add, delete and clone as fire-and-forget coroutines.
 * Before its first await, each coroutine captures an Owner: the environment, the user number and a
 * generation that userChanged bumps. After the await it stops unless the object still exists and
 * the owner is unchanged, so a late answer for an earlier user never touches the list. The stored
 * list is written only from a successful service answer, through customMemeCatalogStore, and the
 * returned list becomes m_list. m_adding keeps a second add from starting while one runs.
 */
#include "messaging/stickers/custom_meme_store.h"

#include "core/fire_and_forget.h"
#include "core/im/client_identity.h"
#include "core/im/custom_meme_upload.h"
#include "core/im/im_api.h"
#include "core/kv_store.h"
#include "messaging/stickers/meme_catalog.h"
#include "messaging/stickers/meme_catalog_store.h"
#include "messaging/stickers/meme_preparation.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QUuid>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

namespace {

QVariantMap customMemeToVariant(const core::CustomMemeCatalogItem& meme) {
    // url and image carry the same url. animated is true for the motion kind or for a GIF media
    // type.
    return {{u"id"_s, meme.id},
            {u"url"_s, meme.url},
            {u"image"_s, meme.url},
            {u"source"_s, QString(CUSTOM_MEME_SOURCE)},
            {u"cacheKey"_s, meme.cacheKey},
            {u"animated"_s, meme.mediaKind == MEME_KIND_MOTION || meme.mediaType == "image/gif"_L1}};
}

// The upload of a prepared file, with the stage a failure happened in.
struct UploadOutcome {
    // Set only on success. On failure, stage names the step that failed and error holds its cause.
    std::optional<core::CustomMemeCatalogItem> meme;
    QString stage;
    core::Error error;
};

UploadOutcome failedAt(QString stage, core::Error error) {
    return {std::nullopt, std::move(stage), std::move(error)};
}

// The api and the HTTP client belong to the session, which outlives every store.
QCoro::Task<UploadOutcome> uploadPrepared(core::ImApi* api, core::HttpClient* http, PreparedMeme prepared) {
    // Failures are tagged "prepare", "create-session", "upload" (a missing signature or a failed
    // PUT) or "complete". getCustomMemeAddErrorMessageKey gives "upload" only the general message.
    auto file = core::readCustomMemeFile(prepared.path);
    if (!file.ok())
        co_return failedAt(u"prepare"_s, file.error());
    core::UploadSessionRequest request;
    // Each upload asks for its session with a fresh client request id.
    request.clientRequestId = core::newClientMessageId();
    request.mediaKind = file->mediaKind;
    request.media = file->media;
    const auto session = co_await api->createCustomMemeUploadSession(request);
    if (!session.ok())
        co_return failedAt(u"create-session"_s, session.error());
    // Without a signature under the media key the bytes are never sent, and the failure is
    // reported at the upload stage.
    const auto media = session->signatures.constFind(QString(core::CUSTOM_MEME_MEDIA_SIGNATURE));
    if (media == session->signatures.cend())
        co_return failedAt(u"upload"_s,
                           core::Error::validation(QString(core::MISSING_MEDIA_UPLOAD_SIGNATURE_MESSAGE)));
    core::CustomMemeUpload uploader(*api, *http);
    const auto put = co_await uploader.putSignedMedia(*media, file->bytes);
    if (!put.ok())
        co_return failedAt(u"upload"_s, put.error());
    const auto completed = co_await api->completeCustomMemeUpload(session->sessionId);
    if (!completed.ok())
        co_return failedAt(u"complete"_s, completed.error());
    co_return UploadOutcome{*completed, {}, {}};
}

} // namespace

// A missing media type defaults to image/webp. A missing kind is derived from the type: GIF is
// motion, anything else is static. The cache key falls back to "custom-meme:<id>", so id 7 with no
// key becomes "custom-meme:7".
core::CustomMemeCatalogItem customMemeFromCatalogItem(const core::MemeCatalogItem& item) {
    core::CustomMemeCatalogItem meme;
    meme.id = item.id;
    meme.filename = item.filename;
    meme.url = item.url;
    meme.mediaType = item.mediaType.value_or(u"image/webp"_s);
    meme.mediaKind = item.mediaKind.value_or(meme.mediaType == "image/gif"_L1 ? QString(MEME_KIND_MOTION)
                                                                              : QString(MEME_KIND_STATIC));
    meme.durationMs = item.durationMs;
    meme.cacheKey = customMemeCacheKey(item.id, item.cacheKey);
    return meme;
}

CustomMemeStore::CustomMemeStore(CustomMemeStoreDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {}

QVariantList CustomMemeStore::items() const {
    QVariantList out;
    for (const core::CustomMemeCatalogItem& meme : m_list)
        out.append(customMemeToVariant(meme));
    return out;
}

CustomMemeStore::Owner CustomMemeStore::owner() const {
    // A missing environment or user function reads as empty. An empty user number makes reload,
    // add, delete and clone return at once.
    return {m_deps.environment ? m_deps.environment() : QString(),
            m_deps.userNo ? m_deps.userNo() : QString(), m_generation};
}

QString CustomMemeStore::t(const QString& key) const {
    // Without a text lookup, the key itself becomes the toast text.
    return m_deps.texts ? m_deps.texts(key, {}) : key;
}

void CustomMemeStore::setList(CustomMemeList list) {
    // Emits even when the new list equals the old one.
    m_list = std::move(list);
    Q_EMIT itemsChanged();
}

void CustomMemeStore::setAdding(bool adding) {
    // busyChanged fires only on a real change.
    if (m_adding == adding)
        return;
    m_adding = adding;
    Q_EMIT busyChanged();
}

void CustomMemeStore::userChanged() {
    // Bumping the generation first makes every pending coroutine's Owner stale, even when the same
    // user comes back. Resetting adding lets the new user add at once while the old upload
    // finishes and is discarded.
    ++m_generation;
    setAdding(false);
    const Owner now = owner();
    setList(now.userNo.isEmpty() || !m_deps.storage
                ? CustomMemeList()
                : customMemeCatalogStore::load(*m_deps.storage, now.environment, now.userNo));
}

void CustomMemeStore::show() {
    core::fireAndForget(reload(), u"custom stickers"_s);
}

QCoro::Task<void> CustomMemeStore::reload() {
    QPointer<CustomMemeStore> self(this);
    const Owner from = owner();
    if (from.userNo.isEmpty() || !m_deps.storage || !m_deps.api)
        co_return;
    // The stored list shows before the service call. If the object is gone, the owner changed or
    // the call failed, that stored list stays.
    setList(customMemeCatalogStore::load(*m_deps.storage, from.environment, from.userNo));
    const auto answer = co_await m_deps.api->listAllMemes();
    if (!self || !stillFor(from) || !answer.ok())
        co_return;
    // Only the first group marked custom is used. With no such group, neither storage nor the list
    // changes. An empty custom group saves and shows an empty list.
    for (const core::MemeCatalogGroup& group : *answer) {
        if (!group.custom.value_or(false))
            continue;
        CustomMemeList list;
        for (const core::MemeCatalogItem& item : group.memes)
            list.append(customMemeFromCatalogItem(item));
        customMemeCatalogStore::save(*m_deps.storage, from.environment, from.userNo, list);
        setList(std::move(list));
        break;
    }
}

void CustomMemeStore::pickFile() {
    if (m_adding)
        return;
    // A QFileDialog needs a widgets application, so under any other application type only the
    // failure toast shows.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Q_EMIT notice(t(u"chat.customMemeAddFailed"_s));
        return;
    }
    // The dialog has no parent and deletes itself on close. The accepted connection has `this` as
    // its context, so it is dropped if the store is destroyed first.
    auto* dialog = new QFileDialog(nullptr, t(u"chat.customMemeAdd"_s),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   u"Images (*.png *.jpg *.jpeg *.gif *.webp)"_s);
    dialog->setObjectName(u"customMemeFileDialog"_s);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { addFiles(dialog->selectedUrls()); });
    dialog->open();
}

void CustomMemeStore::addFiles(const QList<QUrl>& urls) {
    // Only the first local-file url is added; later urls are ignored, and a list with no local
    // file does nothing.
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            core::fireAndForget(addFile(url.toLocalFile()), u"custom sticker"_s);
            return;
        }
    }
}

bool CustomMemeStore::paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && pasteMimeData(clipboard->mimeData());
}

bool CustomMemeStore::pasteMimeData(const QMimeData* mime) {
    if (!mime)
        return false;
    // File urls are checked before image data, so a copied file is uploaded as that file rather
    // than re-encoded as PNG.
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                core::fireAndForget(addFile(url.toLocalFile()), u"pasted custom sticker"_s);
                return true;
            }
        }
    }
    if (!mime->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return false;
    // Raw image data is written as a uniquely named PNG in the work folder and then added with the
    // image/png type.
    QDir().mkpath(m_deps.workFolder);
    const QString path =
        QDir(m_deps.workFolder)
            .filePath(u"pasted-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".png"_s);
    if (!image.save(path, "PNG")) {
        Q_EMIT notice(t(u"chat.customMemeImageUnreadable"_s));
        // Still returns true: the clipboard did hold a picture, and the user already got a toast.
        return true;
    }
    core::fireAndForget(addFile(path, u"image/png"_s), u"pasted custom sticker"_s);
    return true;
}

void CustomMemeStore::failAdd(const QString& stage, const core::Error& error) {
    qWarning("custom sticker: %s failed: %s", qPrintable(stage), qPrintable(error.message));
    Q_EMIT notice(t(getCustomMemeAddErrorMessageKey(stage, error)));
}

QCoro::Task<bool> CustomMemeStore::addFile(QString fileUri, QString mimeType) {
    QPointer<CustomMemeStore> self(this);
    const Owner from = owner();
    // Refuses while another add runs, before any state changes. Preparation below runs
    // synchronously, before the first await.
    if (m_adding || from.userNo.isEmpty() || !m_deps.api || !m_deps.http || !m_deps.storage)
        co_return false;
    setAdding(true);
    auto prepared = prepareCustomMeme(fileUri, m_deps.workFolder, mimeType);
    if (!prepared.ok()) {
        failAdd(u"prepare"_s, prepared.error());
        setAdding(false);
        co_return false;
    }
    const PreparedMeme file = *prepared;
    const UploadOutcome result = co_await uploadPrepared(m_deps.api, m_deps.http, file);
    // Cleanup runs before the staleness check, so the prepared file is removed even when the
    // answer is dropped.
    cleanupPreparedMeme(file);
    if (!self || !stillFor(from))
        co_return false;
    setAdding(false);
    if (!result.meme) {
        failAdd(result.stage, result.error);
        co_return false;
    }
    // insert puts the new sticker first and drops any older copy with the same id.
    setList(customMemeCatalogStore::insert(*m_deps.storage, from.environment, from.userNo, *result.meme));
    Q_EMIT notice(t(u"chat.customMemeAddSucceeded"_s));
    co_return true;
}

void CustomMemeStore::remove(qint64 memeId) {
    core::fireAndForget(removeMeme(memeId), u"custom sticker delete"_s);
}

QCoro::Task<bool> CustomMemeStore::removeMeme(qint64 memeId) {
    QPointer<CustomMemeStore> self(this);
    const Owner from = owner();
    if (from.userNo.isEmpty() || !m_deps.api || !m_deps.storage)
        co_return false;
    // The list changes only after the service confirms the delete; a failure keeps the list and
    // shows a toast.
    const auto answer = co_await m_deps.api->deleteCustomMeme(memeId);
    if (!self || !stillFor(from))
        co_return false;
    if (!answer.ok()) {
        Q_EMIT notice(t(u"chat.customMemeDeleteFailed"_s));
        co_return false;
    }
    setList(customMemeCatalogStore::remove(*m_deps.storage, from.environment, from.userNo, memeId));
    Q_EMIT notice(t(u"chat.customMemeDeleteSucceeded"_s));
    co_return true;
}

void CustomMemeStore::clone(qint64 memeId) {
    core::fireAndForget(cloneMeme(memeId), u"custom sticker clone"_s);
}

QCoro::Task<bool> CustomMemeStore::cloneMeme(qint64 memeId) {
    QPointer<CustomMemeStore> self(this);
    const Owner from = owner();
    if (from.userNo.isEmpty() || !m_deps.api || !m_deps.storage)
        co_return false;
    const auto answer = co_await m_deps.api->cloneCustomMeme(memeId);
    if (!self || !stillFor(from))
        co_return false;
    if (!answer.ok()) {
        // The "clone" stage is not one that getCustomMemeAddErrorMessageKey inspects, so clone
        // failures show the general add-failed text.
        failAdd(u"clone"_s, answer.error());
        co_return false;
    }
    setList(customMemeCatalogStore::insert(*m_deps.storage, from.environment, from.userNo, *answer));
    Q_EMIT notice(t(u"chat.customMemeAddSucceeded"_s));
    co_return true;
}

} // namespace kiwa::messaging

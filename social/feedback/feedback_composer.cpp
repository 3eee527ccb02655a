#include "feedback_composer.h"

#include "core/analytics.h"
#include "core/analytics_events.h"
#include "core/fire_and_forget.h"
#include "core/im/upload_api.h"
#include "core/navigation.h"
#include "feedback_store.h"
#include "feedback_thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

namespace kiwa::social {

namespace {

// Time since the process started, for the failure report.
qint64 secondsSinceLaunch() {
    static QElapsedTimer sinceLaunch = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return sinceLaunch.elapsed() / 1000;
}

} // namespace

FeedbackComposer::FeedbackComposer(FeedbackComposerDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    secondsSinceLaunch();
}

QString FeedbackComposer::t(const char* key, const QVariantMap& params) const {
    return m_deps.translate ? m_deps.translate(QLatin1String(key), params) : QLatin1String(key);
}

QVariantList FeedbackComposer::categories() const {
    QVariantList list;
    for (const FeedbackCategory& c : feedbackCategories(m_deps.rechargeEnabled))
        list.append(QVariantMap{
            {QStringLiteral("value"), c.value},
            {QStringLiteral("label"), m_deps.translate ? m_deps.translate(c.labelKey, {}) : c.labelKey}});
    return list;
}

QVariantList FeedbackComposer::attachments() const {
    QVariantList list;
    for (const FeedbackAttachment& a : m_attachments)
        list.append(QVariantMap{{QStringLiteral("url"), QUrl::fromLocalFile(a.localPath)},
                                {QStringLiteral("video"), a.video}});
    return list;
}

QString FeedbackComposer::selectCategory(const QString& value) {
    for (const FeedbackCategory& c : feedbackCategories(m_deps.rechargeEnabled)) {
        if (c.value != value)
            continue;
        m_category = value;
        Q_EMIT categoryChanged();
        const QString label = m_deps.translate ? m_deps.translate(c.labelKey, {}) : c.labelKey;
        return t("feedback.chipPrefill", {{QStringLiteral("label"), label}});
    }
    return {};
}

void FeedbackComposer::counts(int* images, int* videos) const {
    *images = 0;
    *videos = 0;
    for (const FeedbackAttachment& a : m_attachments)
        ++(a.video ? *videos : *images);
}

void FeedbackComposer::pickAttachment() {
    int images = 0, videos = 0;
    counts(&images, &videos);
    if (attachmentsFull(images, videos)) {
        Q_EMIT notice(t("feedback.errorImageLimit"));
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        reportFailure(QStringLiteral("pick"), QStringLiteral("no file dialog in this process"), nullptr, 0);
        return;
    }
    auto* dialog = new QFileDialog(nullptr, t("feedback.title"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images and videos (*.png *.jpg *.jpeg *.gif *.webp *.mp4 "
                                                  "*.mov *.m4v *.avi *.webm *.mkv *.3gp)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FeedbackComposer> self(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (self)
            core::fireAndForget(self->addFiles(dialog->selectedUrls()),
                                QStringLiteral("feedback attachments"));
    });
    dialog->open();
}

QCoro::Task<void> FeedbackComposer::addFiles(QList<QUrl> files) {
    QPointer<FeedbackComposer> self(this);
    QList<PickedFile> picked;
    for (const QUrl& url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        if (!info.isFile()) {
            reportFailure(QStringLiteral("pick"), QStringLiteral("not a readable file"), nullptr, 0);
            continue;
        }
        picked.append({path, info.size(), isFeedbackVideo(path)});
    }
    int images = 0, videos = 0;
    counts(&images, &videos);
    // Files still uploading hold their room too.
    const AttachmentPick pick = checkAttachmentPick(images, videos, picked);
    for (const QString& key : pick.errorKeys)
        Q_EMIT notice(m_deps.translate ? m_deps.translate(key, {}) : key);
    const int generation = m_generation;
    for (const PickedFile& file : pick.accepted) {
        ++m_uploads;
        Q_EMIT attachmentsChanged();
        const QString mime = QMimeDatabase().mimeTypeForFile(file.path).name();
        const QString name = QFileInfo(file.path).fileName();
        core::Result<core::UploadResult> uploaded = core::Error::validation(QStringLiteral("not uploaded"));
        if (file.video) {
            auto task = m_deps.upload->uploadFileToTos(
                {QString(FEEDBACK_UPLOAD_SCENE), QUrl::fromLocalFile(file.path).toString(), name, mime, {}});
            uploaded = co_await task;
        } else {
            core::UploadImageRequest request;
            request.scene = QString(FEEDBACK_UPLOAD_SCENE);
            request.fileUri = QUrl::fromLocalFile(file.path).toString();
            request.fileName = name;
            request.mimeType = mime;
            auto task = m_deps.upload->uploadImageFile(request);
            uploaded = co_await task;
        }
        if (!self)
            co_return;
        if (generation != m_generation)
            continue; // reset meanwhile: the counter was reset with it
        --m_uploads;
        FeedbackAttachment attachment{file.path, QString(), file.video};
        if (!uploaded.ok()) {
            reportFailure(QStringLiteral("upload"), uploaded.error().message, &attachment, file.size);
        } else {
            attachment.objectKey = uploaded->objectKey;
            m_attachments.append(attachment);
        }
        Q_EMIT attachmentsChanged();
    }
}

void FeedbackComposer::reportFailure(const QString& stage, const QString& message,
                                     const FeedbackAttachment* file, qint64 size) {
    Q_EMIT notice(t("feedback.errorImagePickFailed"));
    if (!m_deps.analytics)
        return;
    m_deps.analytics->safeTrack(
        QString(core::AnalyticsEvent::FEEDBACK_ATTACHMENT_FAILED),
        {{QStringLiteral("stage"), stage},
         {QStringLiteral("error_name"),
          stage == QLatin1String("upload") ? QStringLiteral("UploadError") : QStringLiteral("PickError")},
         {QStringLiteral("pick_error_code"), QJsonValue()},
         {QStringLiteral("error_message"), message},
         {QStringLiteral("seconds_since_launch"), secondsSinceLaunch()},
         {QStringLiteral("attachment_type"),
          file ? (file->video ? QStringLiteral("video") : QStringLiteral("image")) : QJsonValue()},
         {QStringLiteral("file_size"), file ? QJsonValue(size) : QJsonValue()}});
}

void FeedbackComposer::removeAttachment(int index) {
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    Q_EMIT attachmentsChanged();
}

void FeedbackComposer::reset() {
    ++m_generation;
    m_attachments.clear();
    m_uploads = 0;
    m_category.clear();
    Q_EMIT attachmentsChanged();
    Q_EMIT categoryChanged();
}

bool FeedbackComposer::canSend(const QString& text) const {
    return !m_sending && !text.trimmed().isEmpty() && text.size() <= FEEDBACK_MAX_TEXT && m_uploads == 0;
}

QStringList FeedbackComposer::objectKeys() const {
    QStringList keys;
    for (const FeedbackAttachment& a : m_attachments)
        keys.append(a.objectKey);
    return keys;
}

void FeedbackComposer::setSending(bool sending) {
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void FeedbackComposer::sendNew(const QString& text) {
    core::fireAndForget(runSendNew(text), QStringLiteral("feedback submit"));
}

QCoro::Task<bool> FeedbackComposer::runSendNew(QString text) {
    QPointer<FeedbackComposer> self(this);
    if (!canSend(text))
        co_return false;
    setSending(true);
    const FeedbackClientInfo info =
        m_deps.clientInfo ? m_deps.clientInfo() : FeedbackClientInfo{{}, QStringLiteral("web")};
    core::FeedbackSubmission submission{m_category.isEmpty() ? QString(DEFAULT_FEEDBACK_CATEGORY)
                                                             : m_category,
                                        text.trimmed(), info.appVersion, info.deviceInfo, objectKeys()};
    auto task = m_deps.api->submit(submission);
    const auto threadId = co_await task;
    if (!self)
        co_return false;
    setSending(false);
    if (!threadId.ok()) {
        Q_EMIT notice(t("feedback.sendFailed"));
        co_return false;
    }
    reset();
    Q_EMIT sent();
    m_deps.store->refreshThreads();
    m_deps.store->refreshUnread();
    if (m_deps.navigator)
        m_deps.navigator->replace(
            {QString(core::ROUTE_FEEDBACK_THREAD), {{QStringLiteral("threadId"), *threadId}}});
    co_return true;
}

void FeedbackComposer::sendReply(const QString& text) {
    core::fireAndForget(runSendReply(text), QStringLiteral("feedback message"));
}

QCoro::Task<bool> FeedbackComposer::runSendReply(QString text) {
    QPointer<FeedbackComposer> self(this);
    const QString threadId = m_deps.thread->threadId();
    if (!canSend(text) || threadId.isEmpty())
        co_return false;
    setSending(true);
    auto task = m_deps.api->appendMessage(threadId, text.trimmed(), objectKeys());
    const auto appended = co_await task;
    if (!self)
        co_return false;
    setSending(false);
    if (!appended.ok()) {
        Q_EMIT notice(t("feedback.sendFailed"));
        co_return false;
    }
    reset();
    Q_EMIT sent();
    m_deps.thread->reload();
    m_deps.store->refreshThreads();
    co_return true;
}

} // namespace kiwa::social

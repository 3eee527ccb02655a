#pragma once

// The "Contact us" input: the text's limit, the attachments (picked from files, checked against the
// room left and the size limits, uploaded with scene "user_upload" as they are accepted) and sending,
// either as a new thread (with a category and the client's description; it then opens) or as a message
// of the thread on screen. A failed send keeps the text and the attachments.

#include "core/feedback/feedback_api.h"
#include "core/text_lookup.h"
#include "feedback_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <functional>

namespace kiwa::core {
class Analytics;
class Navigator;
class UploadApi;
} // namespace kiwa::core

namespace kiwa::social {

class FeedbackStore;
class FeedbackThreadView;

struct FeedbackAttachment {
    QString localPath;
    QString objectKey;
    bool video = false;
};

struct FeedbackComposerDeps {
    core::FeedbackApi* api = nullptr;
    core::UploadApi* upload = nullptr;
    FeedbackStore* store = nullptr;
    FeedbackThreadView* thread = nullptr;
    core::Navigator* navigator = nullptr;
    core::Analytics* analytics = nullptr; // may be null
    core::TextLookup translate;
    // The client's description sent with a new thread.
    std::function<FeedbackClientInfo()> clientInfo;
    bool rechargeEnabled = false;
};

class FeedbackComposer : public QObject {
    Q_OBJECT
    // [{value, label}] in display order.
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
    // [{url (local file), video}] in the order attached.
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY attachmentsChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY attachmentsChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit FeedbackComposer(FeedbackComposerDeps deps, QObject* parent = nullptr);

    QVariantList categories() const;
    QString category() const { return m_category; }
    QVariantList attachments() const;
    bool uploading() const { return m_uploads > 0; }
    bool sending() const { return m_sending; }
    int maxLength() const { return FEEDBACK_MAX_TEXT; }
    const QList<FeedbackAttachment>& attachmentList() const { return m_attachments; }

    // Selects a category chip; the text to put in the input ("{label}: ").
    Q_INVOKABLE QString selectCategory(const QString& value);
    // Opens the desktop's file dialog for pictures and videos.
    Q_INVOKABLE void pickAttachment();
    Q_INVOKABLE void removeAttachment(int index);
    Q_INVOKABLE void reset();
    Q_INVOKABLE bool canSend(const QString& text) const;
    // A new thread with this text; on success it opens.
    Q_INVOKABLE void sendNew(const QString& text);
    // A message of the thread on screen.
    Q_INVOKABLE void sendReply(const QString& text);

    // The files picked (file URLs): checked, then each accepted one uploaded in turn.
    QCoro::Task<void> addFiles(QList<QUrl> files);
    QCoro::Task<bool> runSendNew(QString text);
    QCoro::Task<bool> runSendReply(QString text);

Q_SIGNALS:
    void categoryChanged();
    void attachmentsChanged();
    void sendingChanged();
    // A short text for a toast (limits, failures).
    void notice(const QString& text);
    // The text was sent: the input clears.
    void sent();

private:
    QString t(const char* key, const QVariantMap& params = {}) const;
    void counts(int* images, int* videos) const;
    void reportFailure(const QString& stage, const QString& message, const FeedbackAttachment* file,
                       qint64 size);
    void setSending(bool sending);
    QStringList objectKeys() const;

    FeedbackComposerDeps m_deps;
    QString m_category;
    QList<FeedbackAttachment> m_attachments;
    int m_uploads = 0;
    bool m_sending = false;
    int m_generation = 0; // uploads that finish after a reset are dropped
};

} // namespace kiwa::social

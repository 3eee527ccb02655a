#pragma once

// The conversation settings and the island archive over one client session: what their screens
// share (the service calls, the conversation list, the message cache, the router, the launch
// switches) and the reports still waiting to reach the service. The interface builds one and provides
// it to each QML engine as the singleton ManageContext (Kiwa.Manage), which makes each screen's model:
//   readonly property ConversationManage model: ManageContext.createScreen(conversationId, true, screen)
//   readonly property ArchiveSession model: ManageContext.createArchive(spaceNo, screen)

#include "core/text_lookup.h"
#include "messaging/manage/pending_reports.h"

#include <QObject>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class KvStore;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {
class ChatEnvironment;
class ConversationsStore;
class GroupCountStore;
} // namespace kiwa::messaging

namespace kiwa::messaging::manage {

class ArchiveSession;
class ConversationManage;

struct ManageDeps {
    core::ClientSession* session = nullptr;
    core::KvStore* storage = nullptr; // the reports waiting to be sent
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr; // outlives the context
    ConversationsStore* conversations = nullptr;
    GroupCountStore* groups = nullptr;
    ChatEnvironment* chat = nullptr; // the message cache a cleared chat empties
    core::TextLookup translate;
};

class ManageContext : public QObject {
    Q_OBJECT
    // Overseas builds also open a group's settings from its chat title.
    Q_PROPERTY(bool overseas READ overseas CONSTANT)
public:
    explicit ManageContext(ManageDeps deps, QObject* parent = nullptr);
    ~ManageContext() override;

    Q_INVOKABLE kiwa::messaging::manage::ConversationManage* createScreen(const QString& conversationId,
                                                                          bool group, QObject* owner);
    Q_INVOKABLE kiwa::messaging::manage::ArchiveSession* createArchive(const QString& spaceNo,
                                                                       QObject* owner);
    // The settings of a chat: "/group/[id]" or "/dm/[id]".
    Q_INVOKABLE void openSettings(const QString& conversationId, bool group);
    bool overseas() const;
    // The model of a screen made in C++ (tests), owned by the caller.
    std::unique_ptr<ConversationManage> makeScreen(const QString& conversationId, bool group);
    std::unique_ptr<ArchiveSession> makeArchive(const QString& spaceNo);

    // Hands the QML singleton its object for this engine.
    void provideTo(QQmlEngine& engine);

    const ManageDeps& deps() const { return m_deps; }
    PendingReports& reports() { return *m_reports; }
    QString text(const QString& key, const QVariantMap& params = {}) const;
    void showNotice(const QString& text) { Q_EMIT notice(text); }

Q_SIGNALS:
    // A short message for the app's toast.
    void notice(const QString& text);

private:
    void onAuthChanged();

    ManageDeps m_deps;
    std::unique_ptr<PendingReports> m_reports;
};

} // namespace kiwa::messaging::manage

#pragma once

// The Missions tab as a model: the islands (the conversation list's groups that have a space, in its
// order) with their missions from the wallet store, the selected island's banner figures and its open
// and done lists worded for the screen, and the Chat button (analytics, the draft rule, then the island
// group chat).

#include "core/text_lookup.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core
namespace kiwa::messaging {
class ChatDraftStore;
class ConversationsStore;
} // namespace kiwa::messaging

namespace kiwa::economy {

class WalletStore;

class MissionsScreenModel : public QObject {
    Q_OBJECT
    // [{spaceNo, conversationId, name, availableCount, waiting, todayEarned, upForGrabs, streakDays,
    //   open: [row], done: [row]}]; a row: {code, title, subtitle, reward, icon, chat, doneText}
    Q_PROPERTY(QVariantList islands READ islands NOTIFY islandsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)
    // "loading", "error", "empty", "conversationsError", "islands"
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY islandsChanged)
public:
    MissionsScreenModel(WalletStore& wallet, messaging::ConversationsStore& conversations,
                        messaging::ChatDraftStore* drafts, core::Navigator& navigator,
                        core::TextLookup translate, core::Analytics* analytics, QObject* parent = nullptr);

    QVariantList islands() const { return m_islands; }
    int selectedIndex() const { return m_selected; }
    QString bodyState() const;
    void select(int index);

    // On focus: the wallet's auto-refresh, a silent conversation refresh, and the first load if needed.
    Q_INVOKABLE void focus();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void retryConversations();
    Q_INVOKABLE void chat(const QString& spaceNo, const QString& code);
    Q_INVOKABLE void addFriends(const QString& source);
    Q_INVOKABLE void openWallet();
    // The unlock track came on screen (counted once per install, as the island tab's guide is).
    Q_INVOKABLE void emptyStateShown();

Q_SIGNALS:
    void islandsChanged();
    void selectedIndexChanged();

private:
    void rebuild();
    QString text(const QString& key, const QVariantMap& params = {}) const;

    WalletStore& m_wallet;
    messaging::ConversationsStore& m_conversations;
    messaging::ChatDraftStore* m_drafts;
    core::Navigator& m_navigator;
    core::TextLookup m_translate;
    core::Analytics* m_analytics;
    QVariantList m_islands;
    int m_selected = 0;
};

} // namespace kiwa::economy

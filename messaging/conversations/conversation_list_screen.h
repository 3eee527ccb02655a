#pragma once

// What the Messages tab does beyond drawing the card model: the loads on mount and on focus, the
// refresh with its failure toast, opening a row (read mark, analytics, route) or adding friends, and
// the list-shown and friend-guide impressions. The screen only binds to it and calls it.

#include "conversations_store.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {

class ConversationListModel;
class HomeSkinStore;

// Opening a chat from a list row (Messages tab or island tab): the read mark first, so the row is
// already read when the chat opens over it, then the enter event with its source, then the route.
void enterConversation(ConversationsStore& store, core::Navigator& navigator, core::Analytics* analytics,
                       const QString& conversationId, bool dm, qint64 unread, const QString& source);

class ConversationListScreen : public QObject {
    Q_OBJECT
    // The refresh indicator: nothing loaded yet, or a load / refresh running.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(kiwa::messaging::ConversationsStore::Status status READ status NOTIFY busyChanged)
    // Shells each side earns for a friend added (the empty card's line).
    Q_PROPERTY(int pairReward READ pairReward CONSTANT)
    // Whether adding friends has a screen yet: its entries are not offered without one.
    Q_PROPERTY(bool addFriendsAvailable READ addFriendsAvailable CONSTANT)
public:
    // Everything outlives the screen; `analytics` and `skin` may be null.
    ConversationListScreen(ConversationsStore& store, ConversationListModel& model,
                           core::Navigator& navigator, core::Analytics* analytics = nullptr,
                           HomeSkinStore* skin = nullptr, QObject* parent = nullptr);

    bool busy() const;
    ConversationsStore::Status status() const;
    int pairReward() const;
    bool addFriendsAvailable() const;

    // The screen appeared: fresh "now", the first load and a silent sync.
    Q_INVOKABLE void mount();
    // The window came back to the foreground or the screen regained focus.
    Q_INVOKABLE void regainFocus();
    // The refresh button / shortcut; a failure is reported through refreshFailed.
    Q_INVOKABLE void refresh();
    // The error body's Retry.
    Q_INVOKABLE void retry();
    // Taps on the rows of the card at `row` of the model.
    Q_INVOKABLE void openGroupRow(int row);
    Q_INVOKABLE void openDmRow(int row);
    Q_INVOKABLE void openArchivedRow(int row);
    // The header's "Add friends" and the empty card.
    Q_INVOKABLE void openAddFriends();

Q_SIGNALS:
    void busyChanged();
    void refreshFailed();

private:
    void enter(const QString& conversationId, bool dm, qint64 unread);
    void onStatusChanged();

    ConversationsStore& m_store;
    ConversationListModel& m_model;
    core::Navigator& m_navigator;
    QPointer<core::Analytics> m_analytics;
    QPointer<HomeSkinStore> m_skin;
    bool m_mounted = false;
    bool m_listShown = false;
    bool m_refreshPending = false;
};

} // namespace kiwa::messaging

#pragma once

// The island tab's state over the conversations store: the island chips (islands that have a space
// number, in server order), the selected island and what its home card and its two conversation rows
// show, which body is drawn when there is no island, and the taps (read mark, analytics, route).
// It keeps only the selected index; everything else follows the store.

#include "messaging/conversations/conversation_rules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationsStore;
} // namespace kiwa::messaging

namespace kiwa::island {

class SpaceScreenModel : public QObject {
    Q_OBJECT
    // [{spaceNo, label}] in server order.
    Q_PROPERTY(QVariantList islands READ islands NOTIFY islandsChanged)
    Q_PROPERTY(bool hasIslands READ hasIslands NOTIFY islandsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    // The selected island, see selectedIsland() for the keys; empty without islands.
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectionChanged)
    // Which body the tab draws: the islands, or without any the empty, error or loading body.
    Q_PROPERTY(BodyState bodyState READ bodyState NOTIFY islandsChanged)
    // The friend-guide line as runs [{text, emphasized}]: the reward figure is emphasized.
    Q_PROPERTY(QVariantList guideLine READ guideLine NOTIFY islandsChanged)
    Q_PROPERTY(int pairReward READ pairReward CONSTANT)
    // Whether adding friends has a screen yet: its entries are not offered without one.
    Q_PROPERTY(bool addFriendsAvailable READ addFriendsAvailable CONSTANT)
public:
    enum class BodyState { Islands, Empty, Error, Loading };
    Q_ENUM(BodyState)

    // Everything outlives the model; `analytics` may be null.
    SpaceScreenModel(messaging::ConversationsStore& store, core::Navigator& navigator,
                     core::TextLookup translate, core::Analytics* analytics = nullptr,
                     QObject* parent = nullptr);

    QVariantList islands() const;
    bool hasIslands() const { return !m_islands.isEmpty(); }
    int selectedIndex() const { return m_selected; }
    QVariantMap selected() const;
    BodyState bodyState() const;
    QVariantList guideLine() const;
    int pairReward() const;
    bool addFriendsAvailable() const;

    // The route's space number: the island selected on arrival (the first when unknown).
    Q_INVOKABLE void setRouteSpaceNo(const QString& spaceNo);
    // The screen got focus: a silent sync, plus the first load when signed in and nothing is loaded.
    // Where the session's status comes from ("authed" when never set): the list loads only for a
    // signed-in user.
    void setAuthStatusSource(std::function<QString()> authStatus) { m_authStatus = std::move(authStatus); }
    Q_INVOKABLE void focus();
    // The Retry of the error state.
    Q_INVOKABLE void retry();
    // A chip tap.
    Q_INVOKABLE void selectIsland(int index);
    // Taps on the selected island's rows.
    Q_INVOKABLE void openGroupChat();
    Q_INVOKABLE void openDmChat();
    // The add-friends chip ("space_plus") or the empty state's button ("space_empty").
    Q_INVOKABLE void addFriends(const QString& source);
    // The balance capsule.
    Q_INVOKABLE void openWallet();
    // The agent's avatar button on the home card: its costume editor.
    Q_INVOKABLE void editOctopus();
    // The home card itself: the home editor.
    Q_INVOKABLE void openHomeEditor();
    // The empty state became visible.
    Q_INVOKABLE void emptyStateShown();

Q_SIGNALS:
    void islandsChanged();
    void selectionChanged();

private:
    struct Island {
        messaging::ConversationGroup group;
        int serverIndex = 0; // position in the unfiltered list: the lip colour
    };
    void rebuild();
    void enter(const QString& conversationId, bool dm, qint64 unread);
    QString text(const QString& key, const QVariantMap& params = {}) const;
    const Island* current() const;

    messaging::ConversationsStore& m_store;
    core::Navigator& m_navigator;
    core::TextLookup m_translate;
    QPointer<core::Analytics> m_analytics;
    QList<Island> m_islands;
    int m_selected = 0;
    QString m_routeSpaceNo;
    std::function<QString()> m_authStatus;
};

} // namespace kiwa::island

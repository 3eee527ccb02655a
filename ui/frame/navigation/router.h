#pragma once

// The single navigation state of the interface: a stack of routes (the four-tab home counts as one
// entry whose path is its active tab), the operations screens call, and the tab bar's rules (the
// transition gate and the Messages double press). Views follow its signals; they never keep a
// stack of their own.
//
//   navigate(href)   a tab: back to the home and switch; the route on top: new parameters; else push
//   push / replace / back / resetTo / dismissTo(href)   (dismissTo unwinds to the nearest entry with
//                    that path, or makes the route the whole stack when there is none)
//   openLink(link)   a link from a message or card, through the new-page whitelist
//   openDeepLink     a "kiwa://" or share link from the operating system or a second start
//   a landing        (a route opened with `entry` "landing") is made only onto a route that has a
//                    screen: the user stays where they are rather than on a page that can only say
//                    the feature is coming
//   pressTab(name)   ignored while a transition runs; two Messages presses within 300 ms ask the
//                    list to locate the next unread conversation
//
// Redirect routes never reach the stack. A route nobody knows, and the link page of messages,
// leave again as soon as navigation is ready: back when possible, else the home.

#include "routes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kiwa::core {
class Analytics;
class Clock;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationNavigator;
}

namespace kiwa::frame::navigation {

inline constexpr qint64 TAB_DOUBLE_PRESS_WINDOW_MS = 300;
inline constexpr qint64 TRANSITION_GATE_TIMEOUT_MS = 3000;

class TransitionGate;

struct RouterConfig {
    core::Clock* clock = nullptr;         // the system clock when null
    core::Analytics* analytics = nullptr; // the tab-shown event; may be null
    std::function<bool()> overseas;       // the market region; core::isOverseas when empty
};

class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY stackChanged)
    Q_PROPERTY(QVariantMap current READ currentVariant NOTIFY stackChanged)
    Q_PROPERTY(QString currentPathname READ currentPathname NOTIFY stackChanged)
    Q_PROPERTY(QString currentPattern READ currentPattern NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stackChanged)
    Q_PROPERTY(QString currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(
        bool navigationReady READ navigationReady WRITE setNavigationReady NOTIFY navigationReadyChanged)
    Q_PROPERTY(bool transitionInProgress READ transitionInProgress NOTIFY transitionInProgressChanged)
public:
    explicit Router(RouterConfig config = {}, QObject* parent = nullptr);
    ~Router() override;

    const QList<RouteMatch>& stack() const { return m_stack; }
    std::optional<RouteMatch> top() const;
    QVariantList entriesVariant() const;
    QVariantMap currentVariant() const;
    QString currentPathname() const;
    QString currentPattern() const;
    int depth() const { return int(m_stack.size()); }
    bool canGoBack() const { return m_stack.size() > 1; }
    // The active tab's name ("index", "space", "missions", "me") of the home entry; "" without one.
    QString currentTab() const;
    bool navigationReady() const { return m_ready; }
    void setNavigationReady(bool ready);
    bool transitionInProgress() const;
    // Which routes have a screen (the screen registry); until set, every route counts as built.
    void setScreenCheck(std::function<bool(const QString& pattern)> hasScreen);
    bool hasScreen(const QString& pattern) const;

    // The route an href shows once redirects are followed.
    RouteMatch resolve(const QString& href) const;

    Q_INVOKABLE void navigate(const QString& href);
    Q_INVOKABLE void push(const QString& href);
    Q_INVOKABLE void replace(const QString& href);
    Q_INVOKABLE bool back();
    Q_INVOKABLE void resetTo(const QString& href);
    Q_INVOKABLE void dismissTo(const QString& href);
    // The screens' navigate(route, params, replace): the pattern's "[name]" segments are filled from
    // `params`, the remaining parameters become the query.
    Q_INVOKABLE void navigateRoute(const QString& pattern, const QVariantMap& params, bool replaceTop);
    Q_INVOKABLE bool openLink(const QString& link);
    Q_INVOKABLE bool openDeepLink(const QString& link);

    // Returns whether the press was taken (false while a transition runs or for an unknown tab).
    Q_INVOKABLE bool pressTab(const QString& name);
    // The stack view's transition signals feed the gate.
    Q_INVOKABLE void transitionStarted();
    Q_INVOKABLE void transitionEnded();
    Q_INVOKABLE void transitionCancelled();

    // Requests of the conversation list become navigations; the double press reaches its
    // subscribers.
    void connectNavigator(messaging::ConversationNavigator& navigator);

Q_SIGNALS:
    void entryPushed(const QVariantMap& entry);
    void entryReplaced(const QVariantMap& entry);
    void entriesPopped(int count);
    void stackReset(const QVariantList& entries);
    // The home entry at `index` shows another tab or other tab parameters.
    void tabsEntryChanged(int index, const QVariantMap& entry);
    void stackChanged();
    void currentTabChanged();
    void navigationReadyChanged();
    void transitionInProgressChanged();
    void locateUnreadRequested();

private:
    bool isUnbuiltLanding(const RouteMatch& match) const;
    void pushMatch(const RouteMatch& match);
    void replaceTop(const RouteMatch& match);
    void popTo(qsizetype index);
    void showTab(const RouteMatch& match);
    qsizetype homeIndex() const;
    void afterChange();
    void leaveTransientTop();
    void reportTabFocus();

    core::Clock& m_clock;
    core::Analytics* m_analytics;
    std::function<bool()> m_overseas;
    std::function<bool(const QString&)> m_hasScreen;
    std::unique_ptr<TransitionGate> m_gate;
    QList<RouteMatch> m_stack;
    bool m_ready = false;
    QString m_lastTab;
    QString m_focusedTab;
    std::optional<qint64> m_lastMessagesPress;
    QPointer<messaging::ConversationNavigator> m_navigator;
};

} // namespace kiwa::frame::navigation

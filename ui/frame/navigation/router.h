#pragma once

// The single navigation state of the interface: a stack of routes (the four-tab home counts as one
// entry whose path is its active tab), the Navigator that controllers are handed, and the tab bar's
// rules (the transition gate and the Messages double press). Views follow its signals; they never
// keep a stack of their own, and they name no route: the tabs come from here.
//
//   navigate(request)   a tab: back to the home and switch; the route on top: new parameters; else push
//   push / replace / back / resetTo(request)   the rest of core::Navigator
//   the same with an href ("/chat/group/c1?jumpSeq=3"), for links and the route guard
//   dismissTo(href)  unwinds to the nearest entry with that path, or makes the route the whole stack
//                    when there is none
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

#include "navigation.h"
#include "routes.h"

#include <QList>
#include <QObject>
#include <QStringList>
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

class Router : public QObject, public core::Navigator {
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
    // The home's tabs in bar order: [{name, route, label (a text key), fallback (English), icon}].
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The sign-in route, whose screen is given the sign-in objects.
    Q_PROPERTY(QString signInRoute READ signInRoute CONSTANT)
public:
    explicit Router(RouterConfig config = {}, QObject* parent = nullptr);
    ~Router() override;

    const QList<RouteMatch>& stack() const { return m_stack; }
    // The stack's addresses, bottom first (what a log or a test reads).
    QStringList stackHrefs() const;
    std::optional<RouteMatch> top() const;
    QVariantList entriesVariant() const;
    QVariantMap currentVariant() const;
    QString currentPathname() const override;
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
    bool hasScreen(const QString& pattern) const override;
    // While `held` answers true (teen mode's gate is up) nothing a person or a link does moves the
    // stack: navigate, push, back, links and tabs are refused. The guard's own corrections
    // (replace, reset, dismiss) still run under the cover.
    void setHold(std::function<bool()> held);
    bool held() const { return m_held && m_held(); }
    QVariantList tabs() const;
    QString signInRoute() const { return QString(ROUTE_LOGIN); }

    // The route an href shows once redirects are followed.
    RouteMatch resolve(const QString& href) const;

    void navigate(const core::NavigationRequest& request) override;
    void push(const core::NavigationRequest& request) override;
    void replace(const core::NavigationRequest& request) override;
    Q_INVOKABLE bool back() override;
    void resetTo(const core::NavigationRequest& request) override;

    void navigate(const QString& href);
    void push(const QString& href);
    void replace(const QString& href);
    void resetTo(const QString& href);
    void dismissTo(const QString& href);
    // A route of the tables above (`tabs`), by its pattern, with its parameters.
    Q_INVOKABLE void openRoute(const QString& pattern, const QVariantMap& params = {});
    Q_INVOKABLE bool openLink(const QString& link);
    Q_INVOKABLE bool openDeepLink(const QString& link);

    // Returns whether the press was taken (false while a transition runs or for an unknown tab).
    Q_INVOKABLE bool pressTab(const QString& name);
    // The stack view's transition signals feed the gate.
    Q_INVOKABLE void transitionStarted();
    Q_INVOKABLE void transitionEnded();
    Q_INVOKABLE void transitionCancelled();

    // The Messages double press reaches the conversation list's subscribers.
    void forwardLocateUnreadTo(messaging::ConversationNavigator& navigator);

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
    std::function<bool()> m_held;
    QString m_lastTab;
    QString m_focusedTab;
    std::optional<qint64> m_lastMessagesPress;
};

} // namespace kiwa::frame::navigation

/*
 * Keeps the interface's route stack as a list of RouteMatch entries. Every move first resolves its
 * href through the redirect table, then edits the list only through pushMatch, replaceTop, popTo
 * or showTab, each of which emits the fine-grained signal that views replay. Every public move
 * ends in afterChange, which drops transient tops once navigation is ready, emits stackChanged,
 * tracks the current tab and reports tab focus to analytics. The hold function refuses navigate,
 * push, back, links and tab presses, but replace, resetTo and dismissTo still run. The transition
 * gate and the clock govern only pressTab.
 */
#include "router.h"

#include "analytics.h"
#include "app_config.h"
#include "clock.h"
#include "messaging/conversations/conversation_navigation.h"
#include "transition_gate.h"

#include <QLoggingCategory>

namespace kiwa::frame::navigation {

Q_LOGGING_CATEGORY(lcRouter, "kiwa.frame.router")

namespace {

// A redirect leads to a route that is shown; a chain longer than this is a loop in the table.
constexpr int kMaxRedirects = 4;

// True for a match that found no route and for the link webview page; leaveTransientTop removes
// such entries from the top once navigation is ready.
bool leavesAtOnce(const RouteMatch& match) {
    return !match.found() || match.pattern == core::ROUTE_LINK_WEBVIEW;
}

} // namespace

// The clock falls back to the system clock and the region check to core::isOverseas. The gate is
// declared after m_clock and is built with it, and its callback lets the transitionInProgress
// property notify.
Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent)
    , m_clock(config.clock ? *config.clock : core::Clock::system())
    , m_analytics(config.analytics)
    , m_overseas(config.overseas ? std::move(config.overseas) : std::function<bool()>(&core::isOverseas))
    , m_gate(std::make_unique<TransitionGate>(m_clock, TRANSITION_GATE_TIMEOUT_MS,
                                              [this] { Q_EMIT transitionInProgressChanged(); })) {}

Router::~Router() = default;

QStringList Router::stackHrefs() const {
    QStringList hrefs;
    for (const RouteMatch& entry : m_stack)
        hrefs << entry.href;
    return hrefs;
}

std::optional<RouteMatch> Router::top() const {
    if (m_stack.isEmpty())
        return std::nullopt;
    return m_stack.last();
}

QVariantList Router::entriesVariant() const {
    QVariantList list;
    for (const RouteMatch& entry : m_stack)
        list.append(entry.toVariant());
    return list;
}

QVariantMap Router::currentVariant() const {
    return m_stack.isEmpty() ? QVariantMap() : m_stack.last().toVariant();
}
QString Router::currentPathname() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().pathname;
}
QString Router::currentPattern() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().pattern;
}

// Reads the tab of the nearest home entry, not of the top, so a chat pushed over the home still
// reports the home's tab; it is empty when the stack holds no tab entry.
QString Router::currentTab() const {
    const qsizetype index = homeIndex();
    if (index < 0)
        return {};
    return QString(tabForPath(m_stack[index].pattern)->name);
}

// Running afterChange on becoming ready lets unknown routes and the link page that were pushed
// before readiness be left now.
void Router::setNavigationReady(bool ready) {
    if (m_ready == ready)
        return;
    m_ready = ready;
    Q_EMIT navigationReadyChanged();
    if (ready)
        afterChange();
}

bool Router::transitionInProgress() const {
    return m_gate->active();
}

void Router::setScreenCheck(std::function<bool(const QString& pattern)> hasScreen) {
    m_hasScreen = std::move(hasScreen);
}

// With no check set, every route counts as having a screen, so no landing is refused.
bool Router::hasScreen(const QString& pattern) const {
    return !m_hasScreen || m_hasScreen(pattern);
}

QVariantList Router::tabs() const {
    QVariantList list;
    for (const TabRoute& tab : HOME_TABS) {
        list.append(QVariantMap{{QStringLiteral("name"), QString(tab.name)},
                                {QStringLiteral("route"), QString(tab.path)},
                                {QStringLiteral("label"), QString(tab.labelKey)},
                                {QStringLiteral("fallback"), QString(tab.fallbackLabel)},
                                {QStringLiteral("icon"), QString(tab.icon)}});
    }
    return list;
}

// A landing puts a new user on a hub right after sign-in or profile setup; on a route without a
// screen it would strand them on a placeholder, so they stay on the screen they are on.
bool Router::isUnbuiltLanding(const RouteMatch& match) const {
    if (match.params.value(QStringLiteral("entry")).toString() != QLatin1String("landing") ||
        hasScreen(match.pattern))
        return false;
    qCInfo(lcRouter) << "no screen for the landing" << match.pattern << "yet; staying on"
                     << currentPathname();
    return true;
}

// Follows at most kMaxRedirects hops. For example, a path under "/app" that no table route fits
// matches the app callback, which redirects to the home, and the home redirects nowhere, so the
// loop returns on the second pass. A longer chain is logged and falls back to the home.
RouteMatch Router::resolve(const QString& href) const {
    RouteMatch match = matchRoute(href);
    for (int hop = 0; hop < kMaxRedirects; ++hop) {
        const auto next = resolveRedirect(match, m_overseas());
        if (!next)
            return match;
        match = matchRoute(*next);
    }
    qCWarning(lcRouter) << "redirect chain too long for" << href;
    return matchRoute(QString(ROUTE_HOME));
}

void Router::navigate(const core::NavigationRequest& request) {
    navigate(request.href());
}
void Router::push(const core::NavigationRequest& request) {
    push(request.href());
}
void Router::replace(const core::NavigationRequest& request) {
    replace(request.href());
}
void Router::resetTo(const core::NavigationRequest& request) {
    resetTo(request.href());
}

void Router::setHold(std::function<bool()> held) {
    m_held = std::move(held);
}

// The order of the checks matters: a tab always unwinds to the home; a non-tab href whose pathname
// equals the top's only swaps its parameters; anything else is pushed. The landing check runs
// first, so a refused landing changes nothing.
void Router::navigate(const QString& href) {
    if (held()) {
        qCInfo(lcRouter) << "navigation held";
        return;
    }
    const RouteMatch match = resolve(href);
    if (isUnbuiltLanding(match))
        return;
    if (match.isTab()) {
        showTab(match);
    } else if (!m_stack.isEmpty() && m_stack.last().pathname == match.pathname) {
        replaceTop(match);
    } else {
        pushMatch(match);
    }
    afterChange();
}

// Unlike navigate, a non-tab route is pushed even when the top already shows the same pathname.
void Router::push(const QString& href) {
    if (held()) {
        qCInfo(lcRouter) << "navigation held";
        return;
    }
    const RouteMatch match = resolve(href);
    if (isUnbuiltLanding(match))
        return;
    if (match.isTab())
        showTab(match);
    else
        pushMatch(match);
    afterChange();
}

void Router::replace(const QString& href) {
    const RouteMatch match = resolve(href);
    // A tab replacing a screen above the home is the home again, not a second home.
    const qsizetype home = homeIndex();
    // Only when the home sits below the top: the top is popped and showTab then unwinds to the
    // home and switches it. For example, [home, chat] with a tab href becomes [home showing that
    // tab]; otherwise the top is simply replaced.
    if (match.isTab() && home >= 0 && home < m_stack.size() - 1) {
        popTo(m_stack.size() - 2);
        showTab(match);
    } else {
        replaceTop(match);
    }
    afterChange();
}

bool Router::back() {
    // Needs at least two entries, so the last screen can never be popped.
    if (!canGoBack() || held())
        return false;
    popTo(m_stack.size() - 2);
    afterChange();
    return true;
}

void Router::resetTo(const QString& href) {
    // A reset emits stackReset with the whole list instead of per-entry signals.
    m_stack = {resolve(href)};
    Q_EMIT stackReset(entriesVariant());
    afterChange();
}

void Router::dismissTo(const QString& href) {
    const RouteMatch match = resolve(href);
    // Searches from the top down. A tab href accepts any tab entry (the home), and any other href
    // needs an equal pathname. For example, [home, chat c1, settings] dismissed to
    // "/chat/group/c1?jumpSeq=3" pops settings, and because the stored href lacks the query, the
    // chat is replaced to carry it.
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
        const bool sameRoute = match.isTab() ? m_stack[i].isTab() : m_stack[i].pathname == match.pathname;
        if (!sameRoute)
            continue;
        popTo(i);
        if (match.isTab())
            showTab(match);
        else if (m_stack.last().href != match.href)
            replaceTop(match);
        afterChange();
        return;
    }
    // Nothing to unwind to: the route becomes the whole stack, so back can't return to screens the
    // dismissal was meant to leave (a signed-out user's chats, for one).
    m_stack = {match};
    Q_EMIT stackReset(entriesVariant());
    afterChange();
}

void Router::openRoute(const QString& pattern, const QVariantMap& params) {
    navigate(core::NavigationRequest{pattern, params});
}

bool Router::openLink(const QString& link) {
    if (held())
        return false;
    // Only hrefs on the new-page whitelist open; anything else returns false and leaves the stack
    // as it is.
    const auto href = resolveNewPageHref(link);
    if (!href)
        return false;
    navigate(*href);
    return true;
}

bool Router::openDeepLink(const QString& link) {
    if (held())
        return false;
    const auto href = resolveDeepLinkHref(link);
    if (!href) {
        qCInfo(lcRouter) << "ignored a link that opens no page";
        return false;
    }
    // Pushed rather than navigated, so a share link opens above the current screen even when it
    // has the same path.
    push(*href);
    return true;
}

bool Router::pressTab(const QString& name) {
    const auto tab = tabNamed(name);
    // An unknown name, a running transition or a hold refuses the press and leaves the
    // double-press timer untouched.
    if (!tab || m_gate->active() || held())
        return false;
    if (tab->path == ROUTE_HOME) {
        const qint64 now = m_clock.monotonicMs();
        // With presses at 1000 ms and 1250 ms the gap of 250 is within the window, so the unread
        // locate is requested and the timer cleared; a third press at 1400 ms then starts a new
        // pair. A press on another tab clears the timer. The navigation below still runs for every
        // taken press.
        if (m_lastMessagesPress && now - *m_lastMessagesPress <= TAB_DOUBLE_PRESS_WINDOW_MS) {
            m_lastMessagesPress.reset();
            Q_EMIT locateUnreadRequested();
        } else {
            m_lastMessagesPress = now;
        }
    } else {
        m_lastMessagesPress.reset();
    }
    navigate(QString(tab->path));
    return true;
}

void Router::transitionStarted() {
    m_gate->start();
}
// An ended transition and a cancelled one both open the gate.
void Router::transitionEnded() {
    m_gate->clear();
}
void Router::transitionCancelled() {
    m_gate->clear();
}

void Router::forwardLocateUnreadTo(messaging::ConversationNavigator& navigator) {
    connect(this, &Router::locateUnreadRequested, &navigator,
            &messaging::ConversationNavigator::emitLocateUnread);
}

void Router::pushMatch(const RouteMatch& match) {
    m_stack.append(match);
    Q_EMIT entryPushed(match.toVariant());
}

void Router::replaceTop(const RouteMatch& match) {
    if (m_stack.isEmpty()) {
        pushMatch(match);
        return;
    }
    // A tab over a tab entry updates the home in place through tabsEntryChanged, so the view
    // switches tabs rather than replacing the page.
    if (match.isTab() && m_stack.last().isTab()) {
        m_stack.last() = match;
        Q_EMIT tabsEntryChanged(int(m_stack.size() - 1), match.toVariant());
        return;
    }
    m_stack.last() = match;
    Q_EMIT entryReplaced(match.toVariant());
}

// Keeps entries 0 through index. For example, with five entries popTo(1) removes three and reports
// 3; an index at or above the top removes nothing and emits nothing.
void Router::popTo(qsizetype index) {
    const qsizetype count = m_stack.size() - 1 - index;
    if (count <= 0)
        return;
    m_stack.resize(index + 1);
    Q_EMIT entriesPopped(int(count));
}

// A tab lives in the one home entry: unwind to it and switch, or open the home when there is none.
void Router::showTab(const RouteMatch& match) {
    const qsizetype index = homeIndex();
    if (index < 0) {
        pushMatch(match);
        return;
    }
    popTo(index);
    // Only a different tab or different tab parameters emit, so repeated presses on the shown tab
    // cause no signal.
    if (m_stack[index] != match) {
        m_stack[index] = match;
        Q_EMIT tabsEntryChanged(int(index), match.toVariant());
    }
}

qsizetype Router::homeIndex() const {
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i)
        if (m_stack[i].isTab())
            return i;
    return -1;
}

void Router::afterChange() {
    // Transient tops are left first, so stackChanged, the current tab and the analytics all see
    // the final stack.
    leaveTransientTop();
    Q_EMIT stackChanged();
    const QString tab = currentTab();
    if (tab != m_lastTab) {
        m_lastTab = tab;
        Q_EMIT currentTabChanged();
    }
    reportTabFocus();
}

// Unknown routes and the link page show nothing: once navigation is ready they step back, or open
// the home when they are the only screen.
void Router::leaveTransientTop() {
    if (!m_ready)
        return;
    // This is a loop because popping one transient entry can expose another below it; when only
    // one entry is left, it is turned into the home instead of being popped.
    while (!m_stack.isEmpty() && leavesAtOnce(m_stack.last())) {
        if (m_stack.size() > 1)
            popTo(m_stack.size() - 2);
        else
            replaceTop(matchRoute(QString(ROUTE_HOME)));
    }
}

void Router::reportTabFocus() {
    const QString focused = !m_stack.isEmpty() && m_stack.last().isTab()
                                ? QString(tabForPath(m_stack.last().pattern)->analyticsName)
                                : QString();
    // The event fires only on a change to a non-empty tab; leaving for a non-tab screen clears
    // m_focusedTab, so coming back to the same tab reports it again.
    if (focused == m_focusedTab)
        return;
    m_focusedTab = focused;
    if (!focused.isEmpty() && m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::APP_TAB_SHOW),
                               {{QStringLiteral("tab"), focused}});
}

} // namespace kiwa::frame::navigation

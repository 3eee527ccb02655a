#pragma once

// The route table of the interface, one row per route pattern (core/route_patterns.h names them):
// the parameters each route reads (path segments and query, as strings, with the few typed ones
// normalised), how it is presented, the screen registered for it and its name; then the redirect
// routes, the home's tabs, and the links from messages and from the operating
// system that may open a page.
//
//   matchRoute("/chat/group/c1?jumpSeq=12")
//     → {href, pathname "/chat/group/c1", pattern "/chat/group/[conversationId]",
//        params {conversationId "c1", jumpSeq 12.0}}
//   resolveRedirect(match, overseas)   "/invite/ABC" → "/add-friends?token=ABC", "/app/x" → "/"
//   resolveNewPageHref("kiwa://nbti?spaceNo=1") → "/nbti?spaceNo=1"; anything off the whitelist → none

#include "route_patterns.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>
#include <array>
#include <optional>

namespace kiwa::frame::navigation {

using core::ROUTE_ADD_FRIENDS;
using core::ROUTE_HOME;
using core::ROUTE_LOGIN;
using core::ROUTE_MY_QR;
using core::ROUTE_ONBOARDING_PROFILE;
using core::ROUTE_SETTINGS_PROFILE;

// The pattern a path gets when no route matches it.
inline constexpr QLatin1String ROUTE_NOT_FOUND{"+not-found"};
// Every other path under "/app": a landing target of an outside sign-in callback, sent to the home.
inline constexpr QLatin1String ROUTE_APP_CALLBACK{"/app/[...rest]"};

inline constexpr QLatin1String SEGMENT_GLOBAL_GROUP{"(global)"};
inline constexpr QLatin1String SEGMENT_MAIN_GROUP{"(main)"};

inline constexpr std::array<QLatin1String, 2> HUB_ARRIVAL_SEGMENTS{QLatin1String("add-friends"),
                                                                   QLatin1String("f")};
inline constexpr std::array<QLatin1String, 2> NEW_PAGE_ROUTE_WHITELIST{core::ROUTE_ADD_FRIENDS,
                                                                       core::ROUTE_NBTI};

// The four tabs of the home, in bar order: their names and paths, the analytics name, the label's
// text key (with the English label for a view without texts) and the bar's icon.
struct TabRoute {
    QLatin1String name;
    QLatin1String path;
    QLatin1String analyticsName;
    QLatin1String labelKey;
    QLatin1String fallbackLabel;
    QLatin1String icon;
};
inline constexpr std::array<TabRoute, 4> HOME_TABS{
    TabRoute{QLatin1String("index"), core::ROUTE_HOME, QLatin1String("messages"),
             QLatin1String("tabs.messages"), QLatin1String("Messages"), QLatin1String("message")},
    TabRoute{QLatin1String("space"), core::ROUTE_SPACE, QLatin1String("space"), QLatin1String("tabs.space"),
             QLatin1String("Island"), QLatin1String("home")},
    TabRoute{QLatin1String("missions"), core::ROUTE_MISSIONS, QLatin1String("missions"),
             QLatin1String("tabs.missions"), QLatin1String("Missions"), QLatin1String("shell")},
    TabRoute{QLatin1String("me"), core::ROUTE_ME, QLatin1String("me"), QLatin1String("tabs.me"),
             QLatin1String("Me"), QLatin1String("user")},
};
// The tab whose path is `path`, if any.
std::optional<TabRoute> tabForPath(const QString& path);
std::optional<TabRoute> tabNamed(const QString& name);

// What the route table says of a route's screen: the QML file that shows it (empty while it is not
// built) and its name for the placeholder, in English and in Chinese.
struct RouteScreenInfo {
    QUrl url;
    QString englishName;
    QString chineseName;
};
// Every pattern of the table, in table order.
QStringList routePatterns();
std::optional<RouteScreenInfo> routeScreen(const QString& pattern);

// How a route is shown: pushed on the stack, or over the screen below as a transparent modal that
// leaves it mounted and visible.
enum class Presentation { Card, Modal };

struct RouteMatch {
    QString href;       // pathname plus the query it was opened with
    QString pathname;   // decoded path without trailing slash ("/" when empty)
    QString pattern;    // the table's pattern, or ROUTE_NOT_FOUND
    QVariantMap params; // path and query parameters the route reads
    Presentation presentation = Presentation::Card;

    bool found() const { return pattern != ROUTE_NOT_FOUND; }
    bool isTab() const { return tabForPath(pattern).has_value(); }
    // The guard's segments: "(global)" for the sign-in screen, "(main)" then the tab name for the
    // tabs, else the pattern's own segments ("chat", "group", "[conversationId]").
    QStringList segments() const;
    QVariantMap toVariant() const;
    bool operator==(const RouteMatch&) const = default;
};

// Parses an in-app href ("/path?query#fragment"). A href without a leading "/" is read as if it had one.
RouteMatch matchRoute(const QString& href);

// Where a redirect route sends its href, or none for a route that is shown as it is.
std::optional<QString> resolveRedirect(const RouteMatch& match, bool overseas);

// A link from a message or a card ("kiwa://…" or "/…"): the in-app href when its path is on the
// whitelist, else none.
std::optional<QString> resolveNewPageHref(const QString& link);

// A link handed over by the operating system or a second start: "kiwa://" links through
// resolveNewPageHref or, like http(s) share links, when they name an invite or a friend share link
// ("/invite/[code]", "/app/invite/[code]", "/f/[token]").
std::optional<QString> resolveDeepLinkHref(const QString& link);

bool isMemberOnboardingRoute(const QString& segment);
bool isHubArrivalRoute(const QString& segment);
bool isPairingLineRoute(const QString& segment);

// Joins a path and parameters into a href; empty values are kept ("share=").
QString buildHref(const QString& pathname, const QList<std::pair<QString, QString>>& query);

} // namespace kiwa::frame::navigation

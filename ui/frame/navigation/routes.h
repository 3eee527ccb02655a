#pragma once

// The route table of the interface: every path the stack navigator knows, the parameters each route
// reads (path segments and query, as strings, with the few typed ones normalised), the redirect
// routes, and the links from messages and from the operating system that may open a page.
//
//   matchRoute("/chat/group/c1?jumpSeq=12")
//     → {href, pathname "/chat/group/c1", pattern "/chat/group/[conversationId]",
//        params {conversationId "c1", jumpSeq 12.0}}
//   resolveRedirect(match, overseas)   "/invite/ABC" → "/add-friends?token=ABC", "/app/x" → "/"
//   resolveNewPageHref("kiwa://nbti?spaceNo=1") → "/nbti?spaceNo=1"; anything off the whitelist → none

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <QVariantMap>
#include <array>
#include <optional>

namespace kiwa::frame::navigation {

inline constexpr QLatin1String ROUTE_HOME{"/"};
inline constexpr QLatin1String ROUTE_LOGIN{"/login"};
inline constexpr QLatin1String ROUTE_ADD_FRIENDS{"/add-friends"};
inline constexpr QLatin1String ROUTE_MY_QR{"/my-qr"};
inline constexpr QLatin1String ROUTE_ONBOARDING_PROFILE{"/onboarding/profile"};
inline constexpr QLatin1String ROUTE_SETTINGS_PROFILE{"/settings/profile"};

// The pattern a path gets when no route matches it.
inline constexpr QLatin1String ROUTE_NOT_FOUND{"+not-found"};

inline constexpr QLatin1String SEGMENT_GLOBAL_GROUP{"(global)"};
inline constexpr QLatin1String SEGMENT_MAIN_GROUP{"(main)"};

inline constexpr std::array<QLatin1String, 2> HUB_ARRIVAL_SEGMENTS{QLatin1String("add-friends"),
                                                                   QLatin1String("f")};
inline constexpr std::array<QLatin1String, 2> NEW_PAGE_ROUTE_WHITELIST{QLatin1String("/add-friends"),
                                                                       QLatin1String("/nbti")};

// The four tabs of the home, in bar order: their names and paths.
struct TabRoute {
    QLatin1String name;
    QLatin1String path;
    QLatin1String analyticsName;
};
inline constexpr std::array<TabRoute, 4> HOME_TABS{
    TabRoute{QLatin1String("index"), QLatin1String("/"), QLatin1String("messages")},
    TabRoute{QLatin1String("space"), QLatin1String("/space"), QLatin1String("space")},
    TabRoute{QLatin1String("missions"), QLatin1String("/missions"), QLatin1String("missions")},
    TabRoute{QLatin1String("me"), QLatin1String("/me"), QLatin1String("me")},
};
// The tab whose path is `path`, if any.
std::optional<TabRoute> tabForPath(const QString& path);
std::optional<TabRoute> tabNamed(const QString& name);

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

#include "routes.h"

#include "base_query.h"

#include <QUrl>
#include <cmath>

namespace kiwa::frame::navigation {

namespace {

// How a query parameter is read beyond "a string".
enum class ParamRule { Text, FiniteNumber, DmOrGroup, CostumeTarget, TriState, TextOrEmpty };

struct QueryParam {
    const char* name;
    ParamRule rule = ParamRule::Text;
};

struct RouteDef {
    const char* pattern;
    std::initializer_list<QueryParam> query;
    Presentation presentation = Presentation::Card;
};

using R = ParamRule;
constexpr auto Modal = Presentation::Modal;

// clang-format off
const std::initializer_list<RouteDef> kRoutes{
    {"/login", {}},
    {"/", {}},
    {"/space", {{"spaceNo"}}},
    {"/missions", {}},
    {"/me", {}},
    {"/chat/group/[conversationId]", {{"jumpSeq", R::FiniteNumber}}},
    {"/chat/dm/[conversationId]", {{"jumpSeq", R::FiniteNumber}}},
    {"/chat-search/[conversationId]", {{"kind", R::DmOrGroup}}, Modal},
    {"/group/[conversationId]", {}, Modal},
    {"/dm/[conversationId]", {}, Modal},
    {"/archive/[spaceNo]", {}},
    {"/add-friends", {{"arrival"}, {"token"}, {"share"}, {"hit"}, {"entry"}, {"tab"}}},
    {"/f/[token]", {{"share"}}},
    {"/invite/[code]", {}},
    {"/app/invite/[code]", {}},
    {"/my-qr", {}},
    {"/scan", {}},
    {"/friend-profile", {{"nickname"}, {"avatar"}, {"kiwaNo"}, {"conversationId"}, {"applyKiwaNo"},
                        {"applyPhone"}, {"token"}, {"channel"}, {"share"}, {"requestId"}, {"requestStatus"}}},
    {"/onboarding/profile", {}},
    {"/costume", {{"spaceNo"}, {"target", R::CostumeTarget}, {"initial"}}},
    {"/space/editor", {{"spaceNo"}}},
    {"/gifts/[spaceNo]", {}},
    {"/divination", {{"spaceNo"}, {"conversationId"}}, Modal},
    {"/divination/qian", {{"spaceNo"}, {"conversationId"}, {"expectFree", R::TriState},
                          {"price", R::FiniteNumber}}, Modal},
    {"/divination/tarot", {{"spaceNo"}, {"conversationId"}, {"expectFree", R::TriState},
                           {"price", R::FiniteNumber}}, Modal},
    {"/nbti", {{"spaceNo"}, {"conversationId"}}},
    {"/reminders/[conversationId]", {}, Modal},
    {"/notebook/[conversationId]", {}, Modal},
    {"/notebook/[conversationId]/note", {{"path"}}, Modal},
    {"/wallet", {{"entry"}}},
    {"/wallet/recharge", {{"source"}, {"preselect"}}},
    {"/wallet/recharge/records", {}},
    {"/feedback", {}},
    {"/feedback/new", {}},
    {"/feedback/[threadId]", {}},
    {"/link-webview", {{"url", R::TextOrEmpty}, {"messageId"}}},
    {"/settings/profile", {}},
    {"/settings/account-security", {}},
    {"/settings/notifications", {}},
    {"/settings/desktop-login", {}},
    {"/settings/appearance", {}},
    {"/settings/about", {}},
    {"/settings/home-skin", {}},
    {"/settings/friend-recommend", {}},
    {"/settings/teen-mode", {}},
    {"/debug", {}},
    {"/debug/recharge", {}},
};
// clang-format on

QStringList pathSegments(const QString& pathname) {
    return pathname.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isDynamic(const QString& segment) {
    return segment.size() > 2 && segment.startsWith(QLatin1Char('[')) && segment.endsWith(QLatin1Char(']'));
}

// Path parameters when `segments` fit `pattern`; a literal segment beats a parameter (so
// "/feedback/new" is not a thread id) because the table is tried literal-first below.
std::optional<QVariantMap> fitPattern(const QStringList& segments, const QString& pattern) {
    const QStringList parts = pathSegments(pattern);
    if (parts.size() != segments.size())
        return std::nullopt;
    QVariantMap params;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isDynamic(parts[i]))
            params.insert(parts[i].mid(1, parts[i].size() - 2), segments[i]);
        else if (parts[i] != segments[i])
            return std::nullopt;
    }
    return params;
}

int dynamicCount(const char* pattern) {
    return int(QString::fromLatin1(pattern).count(QLatin1Char('[')));
}

std::optional<double> finiteNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void readQueryParam(const QueryParam& param, const QUrlQuery& query, QVariantMap& params) {
    const QString name = QString::fromLatin1(param.name);
    const bool present = query.hasQueryItem(name);
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    switch (param.rule) {
    case ParamRule::Text:
        if (present)
            params.insert(name, value);
        break;
    case ParamRule::TextOrEmpty:
        params.insert(name, value);
        break;
    case ParamRule::FiniteNumber:
        if (const auto number = finiteNumber(value); present && number)
            params.insert(name, *number);
        break;
    case ParamRule::DmOrGroup:
        params.insert(name, value == QLatin1String("dm") ? QStringLiteral("dm") : QStringLiteral("group"));
        break;
    case ParamRule::CostumeTarget:
        params.insert(name, value == QLatin1String("me") || value == QLatin1String("profile")
                                ? value
                                : QStringLiteral("ai"));
        break;
    case ParamRule::TriState:
        if (value == QLatin1String("1"))
            params.insert(name, true);
        else if (value == QLatin1String("0"))
            params.insert(name, false);
        break;
    }
}

QString normalisedPath(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("/");
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

} // namespace

std::optional<TabRoute> tabForPath(const QString& path) {
    for (const TabRoute& tab : HOME_TABS)
        if (path == tab.path)
            return tab;
    return std::nullopt;
}

std::optional<TabRoute> tabNamed(const QString& name) {
    for (const TabRoute& tab : HOME_TABS)
        if (name == tab.name)
            return tab;
    return std::nullopt;
}

QStringList RouteMatch::segments() const {
    if (pattern == ROUTE_LOGIN)
        return {QString(SEGMENT_GLOBAL_GROUP), QStringLiteral("login")};
    if (const auto tab = tabForPath(pattern))
        return {QString(SEGMENT_MAIN_GROUP), QString(tab->name)};
    if (!found())
        return {QString(ROUTE_NOT_FOUND)};
    return pathSegments(pattern);
}

QVariantMap RouteMatch::toVariant() const {
    return {{QStringLiteral("href"), href},
            {QStringLiteral("pathname"), pathname},
            {QStringLiteral("pattern"), pattern},
            {QStringLiteral("params"), params},
            {QStringLiteral("modal"), presentation == Presentation::Modal},
            {QStringLiteral("tab"), tabForPath(pattern) ? QString(tabForPath(pattern)->name) : QString()}};
}

RouteMatch matchRoute(const QString& href) {
    QString rest = href;
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    const QString rawPath = mark < 0 ? rest : rest.left(mark);
    const QUrlQuery query(mark < 0 ? QString() : rest.mid(mark + 1));

    QStringList segments;
    for (const QString& raw : pathSegments(rawPath))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());

    RouteMatch match;
    match.pathname = normalisedPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    match.pattern = QString(ROUTE_NOT_FOUND);
    // The href keeps the path as it was encoded, so a parameter holding "/" or "?" survives a round trip.
    const QString encodedPath =
        normalisedPath(QLatin1Char('/') + pathSegments(rawPath).join(QLatin1Char('/')));
    match.href = mark < 0 ? encodedPath : encodedPath + QLatin1Char('?') + rest.mid(mark + 1);

    const RouteDef* best = nullptr;
    QVariantMap bestParams;
    for (const RouteDef& route : kRoutes) {
        const auto params = fitPattern(segments, QString::fromLatin1(route.pattern));
        if (params && (!best || dynamicCount(route.pattern) < dynamicCount(best->pattern))) {
            best = &route;
            bestParams = *params;
        }
    }
    if (!best) {
        // Every path under "/app" is a landing target of an outside sign-in callback.
        if (!segments.isEmpty() && segments.first() == QLatin1String("app"))
            match.pattern = QStringLiteral("/app/[...rest]");
        return match;
    }
    match.pattern = QString::fromLatin1(best->pattern);
    match.presentation = best->presentation;
    match.params = bestParams;
    for (const QueryParam& param : best->query)
        readQueryParam(param, query, match.params);
    return match;
}

std::optional<QString> resolveRedirect(const RouteMatch& match, bool overseas) {
    if (match.pattern == QLatin1String("/invite/[code]") ||
        match.pattern == QLatin1String("/app/invite/[code]")) {
        const QString code = match.params.value(QStringLiteral("code")).toString();
        if (code.isEmpty())
            return QString(ROUTE_ADD_FRIENDS);
        return buildHref(QString(ROUTE_ADD_FRIENDS), {{QStringLiteral("token"), code}});
    }
    if (match.pattern == QLatin1String("/app/[...rest]"))
        return QString(ROUTE_HOME);
    if (overseas && match.pattern == QLatin1String("/divination/qian")) {
        QList<std::pair<QString, QString>> query;
        for (const char* name : {"spaceNo", "conversationId"}) {
            const QString key = QString::fromLatin1(name);
            if (match.params.contains(key))
                query.append({key, match.params.value(key).toString()});
        }
        return buildHref(QStringLiteral("/divination"), query);
    }
    return std::nullopt;
}

std::optional<QString> resolveNewPageHref(const QString& link) {
    QString href;
    const QString withoutFragment = link.left(link.indexOf(QLatin1Char('#')));
    if (withoutFragment.startsWith(QLatin1String("kiwa://"))) {
        QString rest = withoutFragment.mid(7);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        href = QLatin1Char('/') + rest;
    } else if (withoutFragment.startsWith(QLatin1Char('/'))) {
        href = withoutFragment;
    } else {
        return std::nullopt;
    }
    const QString path = normalisedPath(href.left(href.indexOf(QLatin1Char('?'))));
    for (const QLatin1String allowed : NEW_PAGE_ROUTE_WHITELIST) {
        if (path == allowed) {
            const qsizetype mark = href.indexOf(QLatin1Char('?'));
            return mark < 0 ? path : path + href.mid(mark);
        }
    }
    return std::nullopt;
}

std::optional<QString> resolveDeepLinkHref(const QString& link) {
    const QString trimmed = link.trimmed();
    if (const auto page = resolveNewPageHref(trimmed))
        return page;
    QString href;
    if (trimmed.startsWith(QLatin1String("kiwa://"), Qt::CaseInsensitive)) {
        href = QLatin1Char('/') + trimmed.mid(7);
    } else {
        const QUrl url(trimmed, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return std::nullopt;
        href = url.path(QUrl::FullyEncoded);
        if (url.hasQuery())
            href += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    }
    const RouteMatch match = matchRoute(href);
    static const QStringList kShareRoutes{QStringLiteral("/invite/[code]"),
                                          QStringLiteral("/app/invite/[code]"), QStringLiteral("/f/[token]")};
    if (!kShareRoutes.contains(match.pattern))
        return std::nullopt;
    return match.href;
}

bool isMemberOnboardingRoute(const QString& segment) {
    return segment == QLatin1String("onboarding");
}

bool isHubArrivalRoute(const QString& segment) {
    for (const QLatin1String hub : HUB_ARRIVAL_SEGMENTS)
        if (segment == hub)
            return true;
    return false;
}

bool isPairingLineRoute(const QString& segment) {
    static const QStringList kPairingLine{QStringLiteral("scan"), QStringLiteral("my-qr"),
                                          QStringLiteral("chat"), QStringLiteral("friend-profile")};
    return isHubArrivalRoute(segment) || kPairingLine.contains(segment);
}

QString buildHref(const QString& pathname, const QList<std::pair<QString, QString>>& query) {
    QString href = pathname;
    QChar separator = QLatin1Char('?');
    for (const auto& [name, value] : query) {
        href +=
            separator + core::encodeURIComponent(name) + QLatin1Char('=') + core::encodeURIComponent(value);
        separator = QLatin1Char('&');
    }
    return href;
}

} // namespace kiwa::frame::navigation

/*
 * Holds the route table, which gives each pattern its display names, declared query parameters
 * with their reading rules, screen file and presentation. matchRoute turns an href into a
 * RouteMatch: it splits and percent-decodes the path, fits it against every pattern, keeps the fit
 * with the fewest dynamic segments, and reads only the query parameters that route declares.
 * Around matching sit the redirects (invite links, the outside sign-in callback, lot drawing
 * overseas), the new-page whitelist for links from messages, and deep-link acceptance limited to
 * share routes. Segment predicates classify onboarding and pairing paths, and buildHref composes
 * the query strings the redirects return.
 */
#include "routes.h"

#include "base_query.h"

#include <QUrl>
#include <cmath>

namespace kiwa::frame::navigation {

using namespace core;

namespace {

// How a query parameter is read beyond "a string".
enum class ParamRule { Text, FiniteNumber, DmOrGroup, CostumeTarget, TriState, TextOrEmpty };

// A parameter read as Text unless a rule is given.
struct QueryParam {
    const char* name;
    ParamRule rule = ParamRule::Text;
};

// A built screen: the QML file of its module.
constexpr const char* kLoginScreen = "qrc:/qt/qml/Kiwa/Login/LoginScreen.qml";
constexpr const char* kMessagesScreen = "qrc:/qt/qml/Kiwa/Messaging/MessagesTab.qml";
constexpr const char* kGroupChatScreen = "qrc:/qt/qml/Kiwa/Messaging/GroupChatScreen.qml";
constexpr const char* kDmChatScreen = "qrc:/qt/qml/Kiwa/Messaging/DmChatScreen.qml";
constexpr const char* kChatSearchScreen = "qrc:/qt/qml/Kiwa/Messaging/ChatSearchScreen.qml";
constexpr const char* kSpaceScreen = "qrc:/qt/qml/Kiwa/Island/SpaceScreen.qml";
constexpr const char* kCostumeEditorScreen = "qrc:/qt/qml/Kiwa/Island/CostumeEditorScreen.qml";
constexpr const char* kAddFriendsScreen = "qrc:/qt/qml/Kiwa/Social/AddFriendsScreen.qml";
constexpr const char* kMyQrScreen = "qrc:/qt/qml/Kiwa/Social/MyQrScreen.qml";
constexpr const char* kScanScreen = "qrc:/qt/qml/Kiwa/Social/ScanScreen.qml";
constexpr const char* kFriendProfileScreen = "qrc:/qt/qml/Kiwa/Social/FriendProfileScreen.qml";
constexpr const char* kFriendRecoSettingScreen = "qrc:/qt/qml/Kiwa/Social/FriendRecoSettingScreen.qml";
constexpr const char* kFeedbackScreen = "qrc:/qt/qml/Kiwa/Feedback/FeedbackThreadListScreen.qml";
constexpr const char* kFeedbackNewScreen = "qrc:/qt/qml/Kiwa/Feedback/FeedbackNewScreen.qml";
constexpr const char* kFeedbackThreadScreen = "qrc:/qt/qml/Kiwa/Feedback/FeedbackThreadScreen.qml";
constexpr const char* kMissionsScreen = "qrc:/qt/qml/Kiwa/Economy/MissionsScreen.qml";
constexpr const char* kShellLedgerScreen = "qrc:/qt/qml/Kiwa/Economy/ShellLedgerScreen.qml";
constexpr const char* kRechargeScreen = "qrc:/qt/qml/Kiwa/Economy/RechargeScreen.qml";
constexpr const char* kRechargeRecordsScreen = "qrc:/qt/qml/Kiwa/Economy/RechargeRecordsScreen.qml";
constexpr const char* kNbtiScreen = "qrc:/qt/qml/Kiwa/Tools/NbtiScreen.qml";
constexpr const char* kRemindersScreen = "qrc:/qt/qml/Kiwa/Tools/RemindersScreen.qml";
constexpr const char* kNotebookScreen = "qrc:/qt/qml/Kiwa/Tools/NotebookScreen.qml";
constexpr const char* kNoteDetailScreen = "qrc:/qt/qml/Kiwa/Tools/NoteDetailScreen.qml";
constexpr const char* kMeScreen = "qrc:/qt/qml/Kiwa/Settings/MeScreen.qml";
constexpr const char* kAppearanceScreen = "qrc:/qt/qml/Kiwa/Settings/AppearanceScreen.qml";
constexpr const char* kAboutScreen = "qrc:/qt/qml/Kiwa/Settings/AboutScreen.qml";
constexpr const char* kGroupManageScreen = "qrc:/qt/qml/Kiwa/Manage/GroupManageScreen.qml";
constexpr const char* kDmManageScreen = "qrc:/qt/qml/Kiwa/Manage/DmManageScreen.qml";
constexpr const char* kArchiveScreen = "qrc:/qt/qml/Kiwa/Manage/ArchiveScreen.qml";
constexpr const char* kProfileScreen = "qrc:/qt/qml/Kiwa/Settings/ProfileScreen.qml";
constexpr const char* kAccountSecurityScreen = "qrc:/qt/qml/Kiwa/Settings/AccountSecurityScreen.qml";
constexpr const char* kNotificationSettingsScreen =
    "qrc:/qt/qml/Kiwa/Settings/NotificationSettingsScreen.qml";
constexpr const char* kDesktopStatusScreen = "qrc:/qt/qml/Kiwa/Settings/DesktopStatusScreen.qml";
constexpr const char* kTeenModeScreen = "qrc:/qt/qml/Kiwa/Frame/qml/TeenModeScreen.qml";
constexpr const char* kProfileSetupScreen = "qrc:/qt/qml/Kiwa/Settings/ProfileSetupScreen.qml";

// routeScreen reads chineseName only when englishName is set; a route without a screen yields
// screen info with an empty url, and presentation is Card unless the table says Modal.
struct RouteDef {
    QLatin1String pattern;
    const char* englishName; // none for routes that are never shown (redirects, the link page)
    const char* chineseName; // UTF-8
    std::initializer_list<QueryParam> query;
    const char* screen = nullptr; // none while the screen is not built
    Presentation presentation = Presentation::Card;
};

using R = ParamRule;
// Short names so that table rows stay on one line.
constexpr auto Modal = Presentation::Modal;

// clang-format off
const std::initializer_list<RouteDef> kRoutes{
    {ROUTE_LOGIN, "sign-in", "登录", {}, kLoginScreen},
    {ROUTE_HOME, "your conversations", "消息列表", {}, kMessagesScreen},
    {ROUTE_SPACE, "your island", "小岛", {{"spaceNo"}}, kSpaceScreen},
    {ROUTE_MISSIONS, "missions", "任务", {}, kMissionsScreen},
    {ROUTE_ME, "your page", "我的", {}, kMeScreen},
    {ROUTE_GROUP_CHAT, "the group chat", "群聊", {{"jumpSeq", R::FiniteNumber}}, kGroupChatScreen},
    {ROUTE_DM_CHAT, "the chat with your octopus", "与章鱼的私聊", {{"jumpSeq", R::FiniteNumber}}, kDmChatScreen},
    {ROUTE_CHAT_SEARCH, "chat search", "聊天搜索", {{"kind", R::DmOrGroup}}, kChatSearchScreen, Modal},
    {ROUTE_GROUP_SETTINGS, "group settings", "群聊管理", {}, kGroupManageScreen, Modal},
    {ROUTE_DM_SETTINGS, "chat settings", "私聊管理", {}, kDmManageScreen, Modal},
    {ROUTE_ARCHIVE, "the island archive", "小岛档案", {}, kArchiveScreen},
    {ROUTE_ADD_FRIENDS, "adding friends", "添加好友", {{"arrival"}, {"token"}, {"share"}, {"hit"}, {"entry"}, {"tab"}}, kAddFriendsScreen},
    {ROUTE_FRIEND_LINK, "the friend link", "好友链接", {{"share"}}},
    {ROUTE_INVITE, nullptr, nullptr, {}},
    {ROUTE_APP_INVITE, nullptr, nullptr, {}},
    {ROUTE_MY_QR, "your QR code", "我的二维码", {}, kMyQrScreen},
    {ROUTE_SCAN, "the scanner", "扫一扫", {}, kScanScreen},
    {ROUTE_FRIEND_PROFILE, "your friend's profile", "好友资料",
     {{"nickname"}, {"avatar"}, {"kiwaNo"}, {"conversationId"}, {"applyKiwaNo"}, {"applyPhone"}, {"token"},
      {"channel"}, {"share"}, {"requestId"}, {"requestStatus"}}, kFriendProfileScreen},
    {ROUTE_ONBOARDING_PROFILE, "profile setup", "资料设置", {}, kProfileSetupScreen},
    {ROUTE_COSTUME, "the costume editor", "装扮", {{"spaceNo"}, {"target", R::CostumeTarget}, {"initial"}}, kCostumeEditorScreen},
    {ROUTE_SPACE_EDITOR, "the home editor", "小屋装修", {{"spaceNo"}}},
    {ROUTE_GIFTS, "gift records", "礼物记录", {}},
    {ROUTE_DIVINATION, "the divination street", "占卜街", {{"spaceNo"}, {"conversationId"}}, nullptr, Modal},
    {ROUTE_DIVINATION_QIAN, "lot drawing", "求签",
     {{"spaceNo"}, {"conversationId"}, {"expectFree", R::TriState}, {"price", R::FiniteNumber}}, nullptr, Modal},
    {ROUTE_DIVINATION_TAROT, "tarot", "塔罗",
     {{"spaceNo"}, {"conversationId"}, {"expectFree", R::TriState}, {"price", R::FiniteNumber}}, nullptr, Modal},
    {ROUTE_NBTI, "the relationship reading", "关系测试", {{"spaceNo"}, {"conversationId"}}, kNbtiScreen},
    {ROUTE_REMINDERS, "reminders", "提醒", {}, kRemindersScreen, Modal},
    {ROUTE_NOTEBOOK, "the notebook", "笔记本", {}, kNotebookScreen, Modal},
    {ROUTE_NOTEBOOK_NOTE, "the note", "笔记", {{"path"}}, kNoteDetailScreen, Modal},
    {ROUTE_WALLET, "your shell ledger", "贝壳账本", {{"entry"}}, kShellLedgerScreen},
    {ROUTE_WALLET_RECHARGE, "recharge", "充值", {{"source"}, {"preselect"}}, kRechargeScreen},
    {ROUTE_WALLET_RECHARGE_RECORDS, "recharge records", "充值记录", {}, kRechargeRecordsScreen},
    {ROUTE_FEEDBACK, "feedback", "反馈", {}, kFeedbackScreen},
    {ROUTE_FEEDBACK_NEW, "new feedback", "新建反馈", {}, kFeedbackNewScreen},
    {ROUTE_FEEDBACK_THREAD, "the feedback thread", "反馈详情", {}, kFeedbackThreadScreen},
    {ROUTE_LINK_WEBVIEW, nullptr, nullptr, {{"url", R::TextOrEmpty}, {"messageId"}}},
    {ROUTE_SETTINGS_PROFILE, "your profile", "个人资料", {}, kProfileScreen},
    {ROUTE_SETTINGS_ACCOUNT_SECURITY, "account and security", "账号与安全", {}, kAccountSecurityScreen},
    {ROUTE_SETTINGS_NOTIFICATIONS, "notification settings", "通知设置", {}, kNotificationSettingsScreen},
    {ROUTE_SETTINGS_DESKTOP_LOGIN, "desktop status", "桌面端状态", {}, kDesktopStatusScreen},
    {ROUTE_SETTINGS_APPEARANCE, "display and appearance", "显示与外观", {}, kAppearanceScreen},
    {ROUTE_SETTINGS_ABOUT, "about Kiwa", "关于 Kiwa", {}, kAboutScreen},
    {ROUTE_SETTINGS_HOME_SKIN, "the home theme", "小屋主题", {}},
    {ROUTE_SETTINGS_FRIEND_RECOMMEND, "friend suggestions", "好友推荐", {}, kFriendRecoSettingScreen},
    {ROUTE_SETTINGS_TEEN_MODE, "teen mode", "青少年模式", {}, kTeenModeScreen},
    {ROUTE_DEBUG, "developer tools", "开发者工具", {}},
    {ROUTE_DEBUG_RECHARGE, "recharge tools", "充值调试", {}},
};
// clang-format on

QStringList pathSegments(const QString& pathname) {
    // Empty parts are skipped, so "//chat///x/" gives ["chat", "x"] and "/" gives an empty list.
    return pathname.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A segment needs at least three characters, so "[]" stays literal.
bool isDynamic(const QString& segment) {
    return segment.size() > 2 && segment.startsWith(QLatin1Char('[')) && segment.endsWith(QLatin1Char(']'));
}

// Path parameters when `segments` fit `pattern`; a literal segment beats a parameter (so
// "/feedback/new" is not a thread id) because the table is tried literal-first below.
std::optional<QVariantMap> fitPattern(const QStringList& segments, const QString& pattern) {
    // The segment counts must be equal, so a pattern never matches a longer or shorter path. For
    // example, "/a/[id]" fits "/a/7" with {id: "7"} and does not fit "/a/7/b".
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

// Counts '[' characters, which is the number of dynamic segments in the table's patterns.
int dynamicCount(QLatin1String pattern) {
    return int(QString(pattern).count(QLatin1Char('[')));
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
    // The value is empty when the parameter is absent, which the rules below rely on.
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    switch (param.rule) {
    case ParamRule::Text:
        // Inserted only when present, so an absent parameter leaves no key while an empty one
        // gives "".
        if (present)
            params.insert(name, value);
        break;
    case ParamRule::TextOrEmpty:
        // Always inserted, as "" when the parameter is absent.
        params.insert(name, value);
        break;
    case ParamRule::FiniteNumber:
        // Present and finite only; "abc" or an absent parameter leaves the key out.
        if (const auto number = finiteNumber(value); present && number)
            params.insert(name, *number);
        break;
    case ParamRule::DmOrGroup:
        // Anything but "dm", an absent value included, becomes "group".
        params.insert(name, value == QLatin1String("dm") ? QStringLiteral("dm") : QStringLiteral("group"));
        break;
    case ParamRule::CostumeTarget:
        // "me" and "profile" are kept; any other value, absent included, becomes "ai".
        params.insert(name, value == QLatin1String("me") || value == QLatin1String("profile")
                                ? value
                                : QStringLiteral("ai"));
        break;
    case ParamRule::TriState:
        // "1" is true and "0" is false; any other value leaves the key out, so a screen can tell
        // unset from false.
        if (value == QLatin1String("1"))
            params.insert(name, true);
        else if (value == QLatin1String("0"))
            params.insert(name, false);
        break;
    }
}

QString normalisedPath(QString path) {
    // Trailing slashes are stripped while keeping a lone root, and a leading slash is added:
    // "chat/" becomes "/chat" and "///" becomes "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("/");
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

} // namespace

QStringList routePatterns() {
    QStringList patterns;
    // Patterns come in table order.
    for (const RouteDef& route : kRoutes)
        patterns.append(QString(route.pattern));
    return patterns;
}

std::optional<RouteScreenInfo> routeScreen(const QString& pattern) {
    for (const RouteDef& route : kRoutes) {
        // Exact pattern comparison; an unknown pattern returns nullopt, while a known one always
        // returns info, possibly with neither url nor names.
        if (route.pattern != pattern)
            continue;
        RouteScreenInfo info;
        if (route.screen)
            info.url = QUrl(QString::fromLatin1(route.screen));
        if (route.englishName) {
            info.englishName = QString::fromUtf8(route.englishName);
            info.chineseName = QString::fromUtf8(route.chineseName);
        }
        return info;
    }
    return std::nullopt;
}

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
    // The login route answers with the global group and "login", a tab with the main group and its
    // tab name, and an unmatched route with a single not-found segment; any other route answers
    // with its pattern's own segments, brackets kept.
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
    // The fragment is cut before the '?' is looked for, so a '?' inside the fragment does not
    // start a query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest.truncate(hash);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    const QString rawPath = mark < 0 ? rest : rest.left(mark);
    const QUrlQuery query(mark < 0 ? QString() : rest.mid(mark + 1));

    QStringList segments;
    // Each segment is decoded after splitting, so "%2F" stays inside one segment instead of adding
    // a level.
    for (const QString& raw : pathSegments(rawPath))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());

    RouteMatch match;
    // The pathname uses the decoded segments and the href the encoded ones plus the raw query:
    // "/chat/group/a%2Fb?x=1#top" gives the pathname "/chat/group/a/b" and the href
    // "/chat/group/a%2Fb?x=1".
    match.pathname = normalisedPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    match.pattern = QString(ROUTE_NOT_FOUND);
    // The href keeps the path as it was encoded, so a parameter holding "/" or "?" survives a round trip.
    const QString encodedPath =
        normalisedPath(QLatin1Char('/') + pathSegments(rawPath).join(QLatin1Char('/')));
    match.href = mark < 0 ? encodedPath : encodedPath + QLatin1Char('?') + rest.mid(mark + 1);

    const RouteDef* best = nullptr;
    QVariantMap bestParams;
    for (const RouteDef& route : kRoutes) {
        const auto params = fitPattern(segments, QString(route.pattern));
        // A strict comparison keeps the earlier table entry on a tie, and a literal pattern (zero
        // dynamic segments) beats one that captures the same segment.
        if (params && (!best || dynamicCount(route.pattern) < dynamicCount(best->pattern))) {
            best = &route;
            bestParams = *params;
        }
    }
    if (!best) {
        // Every path under "/app" is a landing target of an outside sign-in callback.
        if (!segments.isEmpty() && segments.first() == QLatin1String("app"))
            match.pattern = QString(ROUTE_APP_CALLBACK);
        // The unmatched match has no params; the query survives only in the href.
        return match;
    }
    match.pattern = QString(best->pattern);
    match.presentation = best->presentation;
    match.params = bestParams;
    // Only the chosen route's declared parameters are read; other query items stay in the href
    // alone.
    for (const QueryParam& param : best->query)
        readQueryParam(param, query, match.params);
    return match;
}

std::optional<QString> resolveRedirect(const RouteMatch& match, bool overseas) {
    // An invite with a code leads to adding friends with that code as `token`; an empty or missing
    // code leads there with no query.
    if (match.pattern == ROUTE_INVITE || match.pattern == ROUTE_APP_INVITE) {
        const QString code = match.params.value(QStringLiteral("code")).toString();
        if (code.isEmpty())
            return QString(ROUTE_ADD_FRIENDS);
        return buildHref(QString(ROUTE_ADD_FRIENDS), {{QStringLiteral("token"), code}});
    }
    if (match.pattern == ROUTE_APP_CALLBACK)
        return QString(ROUTE_HOME);
    // Overseas, lot drawing becomes the divination street, keeping only spaceNo and
    // conversationId; expectFree and price are dropped.
    if (overseas && match.pattern == ROUTE_DIVINATION_QIAN) {
        QList<std::pair<QString, QString>> query;
        for (const char* name : {"spaceNo", "conversationId"}) {
            const QString key = QString::fromLatin1(name);
            if (match.params.contains(key))
                query.append({key, match.params.value(key).toString()});
        }
        return buildHref(QString(ROUTE_DIVINATION), query);
    }
    return std::nullopt;
}

std::optional<QString> resolveNewPageHref(const QString& link) {
    QString href;
    // With no '#', indexOf gives -1 and left(-1) keeps the whole link.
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
    // Only the normalised path is checked against the whitelist; the query is kept as written and
    // follows the normalised path in the result.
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
    // A whitelisted page wins before any share check.
    if (const auto page = resolveNewPageHref(trimmed))
        return page;
    QString href;
    if (trimmed.startsWith(QLatin1String("kiwa://"), Qt::CaseInsensitive)) {
        // Here the scheme is compared without case and the slashes are kept; pathSegments drops
        // the empty parts later.
        href = QLatin1Char('/') + trimmed.mid(7);
    } else {
        const QUrl url(trimmed, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Web links must parse in strict mode with http or https; the host is not checked, and
        // only the path and query are kept.
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return std::nullopt;
        href = url.path(QUrl::FullyEncoded);
        if (url.hasQuery())
            href += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    }
    const RouteMatch match = matchRoute(href);
    static const QStringList kShareRoutes{QString(ROUTE_INVITE), QString(ROUTE_APP_INVITE),
                                          QString(ROUTE_FRIEND_LINK)};
    // Only invite, app invite and friend link patterns pass. The returned href is still
    // unredirected, and push resolves it.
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
    // Hub arrival segments count as part of the pairing line, as do scan, my-qr, chat and
    // friend-profile.
    return isHubArrivalRoute(segment) || kPairingLine.contains(segment);
}

QString buildHref(const QString& pathname, const QList<std::pair<QString, QString>>& query) {
    QString href = pathname;
    // The first pair gets '?' and every later pair '&', so ("/p", {token: "x1"}) becomes
    // "/p?token=x1"; an empty list returns the pathname unchanged. Both names and values go
    // through encodeURIComponent.
    QChar separator = QLatin1Char('?');
    for (const auto& [name, value] : query) {
        href +=
            separator + core::encodeURIComponent(name) + QLatin1Char('=') + core::encodeURIComponent(value);
        separator = QLatin1Char('&');
    }
    return href;
}

} // namespace kiwa::frame::navigation

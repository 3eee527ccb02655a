#include "screen_registry.h"

#include <utility>

namespace kiwa::frame::navigation {

namespace {

struct ScreenName {
    const char* pattern;
    const char* en;
    const char* zh; // UTF-8
};

// clang-format off
const ScreenName kNames[] = {
    {"/login", "sign-in", "登录"},
    {"/", "your conversations", "消息列表"},
    {"/space", "your island", "小岛"},
    {"/missions", "missions", "任务"},
    {"/me", "your page", "我的"},
    {"/chat/group/[conversationId]", "the group chat", "群聊"},
    {"/chat/dm/[conversationId]", "the chat with your octopus", "与章鱼的私聊"},
    {"/chat-search/[conversationId]", "chat search", "聊天搜索"},
    {"/group/[conversationId]", "group settings", "群聊管理"},
    {"/dm/[conversationId]", "chat settings", "私聊管理"},
    {"/archive/[spaceNo]", "the island archive", "小岛档案"},
    {"/add-friends", "adding friends", "添加好友"},
    {"/f/[token]", "the friend link", "好友链接"},
    {"/my-qr", "your QR code", "我的二维码"},
    {"/scan", "the scanner", "扫一扫"},
    {"/friend-profile", "your friend's profile", "好友资料"},
    {"/onboarding/profile", "profile setup", "资料设置"},
    {"/costume", "the costume editor", "装扮"},
    {"/space/editor", "the home editor", "小屋装修"},
    {"/gifts/[spaceNo]", "gift records", "礼物记录"},
    {"/divination", "the divination street", "占卜街"},
    {"/divination/qian", "lot drawing", "求签"},
    {"/divination/tarot", "tarot", "塔罗"},
    {"/nbti", "the relationship reading", "关系测试"},
    {"/reminders/[conversationId]", "reminders", "提醒"},
    {"/notebook/[conversationId]", "the notebook", "笔记本"},
    {"/notebook/[conversationId]/note", "the note", "笔记"},
    {"/wallet", "your shell ledger", "贝壳账本"},
    {"/wallet/recharge", "recharge", "充值"},
    {"/wallet/recharge/records", "recharge records", "充值记录"},
    {"/feedback", "feedback", "反馈"},
    {"/feedback/new", "new feedback", "新建反馈"},
    {"/feedback/[threadId]", "the feedback thread", "反馈详情"},
    {"/settings/profile", "your profile", "个人资料"},
    {"/settings/account-security", "account and security", "账号与安全"},
    {"/settings/notifications", "notification settings", "通知设置"},
    {"/settings/desktop-login", "desktop status", "桌面端状态"},
    {"/settings/appearance", "display and appearance", "显示与外观"},
    {"/settings/about", "about Kiwa", "关于 Kiwa"},
    {"/settings/home-skin", "the home theme", "小屋主题"},
    {"/settings/friend-recommend", "friend suggestions", "好友推荐"},
    {"/settings/teen-mode", "teen mode", "青少年模式"},
    {"/debug", "developer tools", "开发者工具"},
    {"/debug/recharge", "recharge tools", "充值调试"},
};

const std::pair<const char*, const char*> kBuiltScreens[] = {
    {"/login", "qrc:/qt/qml/Kiwa/Login/LoginScreen.qml"},
    {"/", "qrc:/qt/qml/Kiwa/Messaging/MessagesTab.qml"},
    {"/chat/group/[conversationId]", "qrc:/qt/qml/Kiwa/Messaging/GroupChatScreen.qml"},
    {"/chat/dm/[conversationId]", "qrc:/qt/qml/Kiwa/Messaging/DmChatScreen.qml"},
    {"/space", "qrc:/qt/qml/Kiwa/Island/SpaceScreen.qml"},
    {"/me", "qrc:/qt/qml/Kiwa/Navigation/MeEntries.qml"},
    {"/settings/profile", "qrc:/qt/qml/Kiwa/Settings/ProfileScreen.qml"},
    {"/settings/account-security", "qrc:/qt/qml/Kiwa/Settings/AccountSecurityScreen.qml"},
    {"/settings/notifications", "qrc:/qt/qml/Kiwa/Settings/NotificationSettingsScreen.qml"},
    {"/settings/desktop-login", "qrc:/qt/qml/Kiwa/Settings/DesktopStatusScreen.qml"},
    {"/onboarding/profile", "qrc:/qt/qml/Kiwa/Settings/ProfileSetupScreen.qml"},
};
// clang-format on

} // namespace

ScreenRegistry::ScreenRegistry(QObject* parent)
    : QObject(parent) {
    for (const auto& [pattern, url] : kBuiltScreens)
        registerScreen(QString::fromLatin1(pattern), QUrl(QString::fromLatin1(url)));
}

void ScreenRegistry::registerScreen(const QString& pattern, const QUrl& url) {
    m_screens.insert(pattern, url);
}

QUrl ScreenRegistry::screenFor(const QString& pattern) const {
    return m_screens.value(pattern);
}

QString ScreenRegistry::screenName(const QString& pattern, const QString& locale) const {
    const bool chinese = locale.startsWith(QLatin1String("zh"));
    for (const ScreenName& name : kNames)
        if (pattern == QLatin1String(name.pattern))
            return chinese ? QString::fromUtf8(name.zh) : QString::fromUtf8(name.en);
    return chinese ? QStringLiteral("此页面") : QStringLiteral("this page");
}

} // namespace kiwa::frame::navigation

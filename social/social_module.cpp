#include "social/social_module.h"

#include "auth_store.h"
#include "fire_and_forget.h"
#include "messaging/conversations/conversations_store.h"
#include "qml_instances.h"
#include "realtime/realtime_manager.h"
#include "session/client_session.h"
#include "social/friend_store.h"
#include "social/friend_suggestions.h"
#include "social/share_invites.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace kiwa::social {

namespace {

void copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// A "mailto:" with the invite as subject and body, for the desktop's mail program.
std::function<bool(const QString&, const QString&)> mailSender(std::function<bool(const QUrl&)> openUrl) {
    if (!openUrl)
        return {};
    return [openUrl = std::move(openUrl)](const QString& subject, const QString& body) {
        const QUrl mail(QStringLiteral("mailto:?subject=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(body)));
        return openUrl(mail);
    };
}

} // namespace

SocialModule::SocialModule(SocialModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_session(*deps.session) {
    FriendStoreDeps friends;
    friends.http = &m_session.http();
    friends.storage = deps.storage;
    friends.clock = deps.clock;
    friends.navigator = deps.navigator;
    friends.analytics = &m_session.analytics();
    friends.translate = deps.translate;
    // Accepting makes an island: the list learns of it before its group chat opens. (The island
    // made by the other side's accept arrives with its conversation push, which the realtime
    // lifecycle turns into a list refresh.)
    friends.islandsChanged = [islands = deps.islands] {
        if (islands)
            core::fireAndForget(islands->syncLatest(), QStringLiteral("island list after a new friend"));
    };
    friends.islandCount = [islands = deps.islands] { return islands ? islands->activeCount() : 0; };
    m_friends = std::make_unique<FriendStore>(std::move(friends));
    ShareInvitesDeps invites;
    invites.http = &m_session.http();
    invites.analytics = &m_session.analytics();
    invites.profile = &m_session.profile();
    invites.translate = deps.translate;
    invites.copyText = copyToClipboard;
    invites.sendByMail = mailSender(std::move(deps.openUrl));
    m_invites = std::make_unique<ShareInvites>(std::move(invites));
    FriendSuggestionsDeps suggestions;
    suggestions.http = &m_session.http();
    suggestions.storage = deps.storage;
    suggestions.clock = deps.clock;
    suggestions.analytics = &m_session.analytics();
    suggestions.invites = m_invites.get();
    suggestions.translate = std::move(deps.translate);
    m_suggestions = std::make_unique<FriendSuggestions>(std::move(suggestions));
    // A request changed on the service (received, accepted or ignored elsewhere).
    m_unsubscribe = m_session.realtime().subscribeFriendRequestUpdated(
        [store = m_friends.get()] { store->refreshInbox(); });
    connect(&m_session.auth(), &core::AuthStore::statusChanged, this, &SocialModule::onAuthChanged);
}

SocialModule::~SocialModule() {
    if (m_unsubscribe)
        m_unsubscribe();
}

void SocialModule::onAuthChanged() {
    // Signed out: nothing of the last user's friends stays on screen (the seen id does).
    if (m_session.auth().status() != core::AUTH_STATUS_ANON)
        return;
    m_friends->invalidate();
    m_invites->invalidate();
    m_suggestions->invalidate();
}

void SocialModule::connectNotices(const std::function<void(const QString&)>& show) {
    connect(m_friends.get(), &FriendStore::notice, this, show);
    connect(m_invites.get(), &ShareInvites::notice, this, show);
    connect(m_suggestions.get(), &FriendSuggestions::notice, this, show);
}

void SocialModule::provideTo(QQmlEngine& engine) {
    components::provide(engine, m_friends.get());
    components::provide(engine, m_invites.get());
    components::provide(engine, m_suggestions.get());
}

} // namespace kiwa::social

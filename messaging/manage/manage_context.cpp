/*
 * Holds the dependencies that the settings and archive screens share, and owns the queue of
 * reports waiting to be sent. The queue's send function posts feedback through the session's HTTP
 * client, and the queue follows whichever user the auth store reports. createScreen and
 * createArchive give QML objects kept in C++ ownership under a given owner. makeScreen and
 * makeArchive return unparented objects owned by the C++ caller.
 */
#include "messaging/manage/manage_context.h"

#include "core/app_config.h"
#include "core/auth/auth_store.h"
#include "core/feedback/feedback_api.h"
#include "core/navigation.h"
#include "core/route_patterns.h"
#include "core/session/client_session.h"
#include "messaging/manage/archive_session.h"
#include "messaging/manage/conversation_manage.h"
#include "qml_instances.h"

#include <QQmlEngine>

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

ManageContext::ManageContext(ManageDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    PendingReportsDeps reports;
    reports.storage = m_deps.storage;
    reports.clock = m_deps.clock;
    // Captures the session's HTTP client by address, not the context; each send forwards the
    // content and category to callFeedbackSubmit.
    reports.send = [http = &m_deps.session->http()](QString content, QString category) {
        return core::callFeedbackSubmit(*http, std::move(content), std::move(category));
    };
    m_reports = std::make_unique<PendingReports>(std::move(reports));
    connect(&m_deps.session->auth(), &core::AuthStore::sessionChanged, this, &ManageContext::onAuthChanged);
    // Called once directly, so the current user is followed before any sign-in change occurs.
    onAuthChanged();
}

ManageContext::~ManageContext() = default;

void ManageContext::onAuthChanged() {
    // A start or a sign-in sends what that user's earlier runs could not.
    m_reports->followUser(m_deps.session->auth().userNo());
}

QString ManageContext::text(const QString& key, const QVariantMap& params) const {
    // Without a translate function, the key itself is returned as the text.
    return m_deps.translate ? m_deps.translate(key, params) : key;
}

ConversationManage* ManageContext::createScreen(const QString& conversationId, bool group, QObject* owner) {
    auto* screen = new ConversationManage(*this, conversationId, group, owner);
    // C++ ownership stops the QML engine from deleting the object; its lifetime follows the owner
    // passed as its parent.
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    return screen;
}

ArchiveSession* ManageContext::createArchive(const QString& spaceNo, QObject* owner) {
    auto* archive = new ArchiveSession(*this, spaceNo, owner);
    QQmlEngine::setObjectOwnership(archive, QQmlEngine::CppOwnership);
    return archive;
}

void ManageContext::openSettings(const QString& conversationId, bool group) {
    if (conversationId.isEmpty())
        return;
    m_deps.navigator->navigate(
        core::NavigationRequest{QString(group ? core::ROUTE_GROUP_SETTINGS : core::ROUTE_DM_SETTINGS),
                                {{u"conversationId"_s, conversationId}}});
}

bool ManageContext::overseas() const {
    return core::isOverseas();
}

std::unique_ptr<ConversationManage> ManageContext::makeScreen(const QString& conversationId, bool group) {
    // Created without a parent; the returned unique_ptr is the only owner.
    return std::make_unique<ConversationManage>(*this, conversationId, group);
}

std::unique_ptr<ArchiveSession> ManageContext::makeArchive(const QString& spaceNo) {
    return std::make_unique<ArchiveSession>(*this, spaceNo);
}

void ManageContext::provideTo(QQmlEngine& engine) {
    components::provide(engine, this);
}

} // namespace kiwa::messaging::manage

#include "feedback_module.h"

#include "auth_store.h"
#include "core/app_config.h"
#include "core/feedback/feedback_api.h"
#include "core/navigation.h"
#include "feedback_composer.h"
#include "feedback_rules.h"
#include "feedback_store.h"
#include "feedback_thread.h"
#include "qml_instances.h"
#include "realtime/realtime_manager.h"
#include "session/client_session.h"
#include "toast_store.h"

#include <QUrl>

namespace kiwa::social {

FeedbackModule::FeedbackModule(FeedbackModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_api(std::make_unique<core::FeedbackApi>(m_deps.session->http())) {
    m_store = std::make_unique<FeedbackStore>(*m_api, *m_deps.clock, m_deps.translate, m_deps.navigator);
    m_thread = std::make_unique<FeedbackThreadView>(*m_api, *m_store, *m_deps.clock, m_deps.translate);
    FeedbackComposerDeps composer;
    composer.api = m_api.get();
    composer.upload = &m_deps.session->upload();
    composer.store = m_store.get();
    composer.thread = m_thread.get();
    composer.navigator = m_deps.navigator;
    composer.analytics = &m_deps.session->analytics();
    composer.translate = m_deps.translate;
    composer.clientInfo = [] {
        return getFeedbackClientInfo(core::desktopAppConfig().version, QString(), currentDeviceFacts());
    };
    // The desktop build has no recharge catalogue, so the payment category is never offered.
    composer.rechargeEnabled = false;
    m_composer = std::make_unique<FeedbackComposer>(std::move(composer));

    core::RealtimeManager& realtime = m_deps.session->realtime();
    m_unsubscribeEvents = realtime.subscribe([this](const core::ImOutboxEvent& event) {
        m_store->handleOutboxEvent(event);
        m_thread->handleOutboxEvent(event);
    });
    m_unsubscribeResync = realtime.subscribeResync([this] {
        m_store->handleResync();
        m_thread->reload();
    });
    connect(m_store.get(), &FeedbackStore::unreadGrew, this, &FeedbackModule::onUnreadGrew);
    connect(&m_deps.session->auth(), &core::AuthStore::statusChanged, this, &FeedbackModule::onAuthChanged);
    onAuthChanged();
}

FeedbackModule::~FeedbackModule() {
    if (m_unsubscribeEvents)
        m_unsubscribeEvents();
    if (m_unsubscribeResync)
        m_unsubscribeResync();
}

void FeedbackModule::onAuthChanged() {
    const QString status = m_deps.session->auth().status();
    if (status == core::AUTH_STATUS_ANON) {
        m_store->invalidate();
        m_thread->invalidate();
        m_composer->reset();
    } else if (status == core::AUTH_STATUS_AUTHED) {
        m_store->refreshUnread();
    }
}

QString FeedbackModule::threadOnScreen() const {
    if (!m_deps.navigator)
        return {};
    const QString path = m_deps.navigator->currentPathname();
    const QString prefix = QStringLiteral("/feedback/");
    if (!path.startsWith(prefix))
        return {};
    const QString id = QUrl::fromPercentEncoding(path.mid(prefix.size()).toUtf8());
    return id == QLatin1String("new") ? QString() : id;
}

void FeedbackModule::onUnreadGrew(const QList<UnreadIncrease>& increases) {
    const auto toast = replyToastFor(increases, threadOnScreen(), m_deps.translate);
    if (!toast || !m_deps.toast)
        return;
    core::Navigator* navigator = m_deps.navigator;
    const std::optional<QString> threadId = toast->threadId;
    m_deps.toast->showToast(
        toast->text,
        [navigator, threadId] {
            if (!navigator)
                return;
            if (threadId)
                navigator->navigate(
                    {QString(core::ROUTE_FEEDBACK_THREAD), {{QStringLiteral("threadId"), *threadId}}});
            else
                navigator->navigate({QString(core::ROUTE_FEEDBACK)});
        },
        FEEDBACK_REPLY_TOAST_MS);
}

void FeedbackModule::provideTo(QQmlEngine& engine) {
    components::provide(engine, m_store.get());
    components::provide(engine, m_thread.get());
    components::provide(engine, m_composer.get());
}

} // namespace kiwa::social

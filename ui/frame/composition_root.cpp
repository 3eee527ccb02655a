/*
 * Builds the interface's object graph in one constructor pass: storage and theme first, then texts
 * and language, the client session, navigation, the feature modules, consent and boot popups, and
 * last the root layout and settings. Later pieces receive pointers or references to earlier ones,
 * so the order of steps matters. The unique_ptr members keep every piece alive for the root's
 * lifetime. exposeTo later publishes these same instances to a QML engine. The root layout builds
 * hook objects through the factories that provideRootHooks registers.
 */
#include "composition_root.h"

#include "alert_store.h"
#include "analytics.h"
#include "auth_store.h"
#include "boot_popups_context.h"
#include "consent_store.h"
#include "country_codes.h"
#include "desktop_message_notifications.h"
#include "desktop_update_check.h"
#include "economy/economy_module.h"
#include "error_reporting.h"
#include "fire_and_forget.h"
#include "i18n.h"
#include "island/island_module.h"
#include "kv_store.h"
#include "language_store.h"
#include "legal_links.h"
#include "local_storage_access.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/manage/manage_context.h"
#include "messaging/messaging_module.h"
#include "messaging/stickers/meme_catalog_sync.h"
#include "navigation_context.h"
#include "octopus_composer.h"
#include "phone_login.h"
#include "profile/avatar_photo.h"
#include "profile/launch_store.h"
#include "protected_route.h"
#include "qml_instances.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"
#include "root_hooks.h"
#include "root_layout.h"
#include "router.h"
#include "session/client_session.h"
#include "settings_context.h"
#include "social/feedback/feedback_module.h"
#include "social/share_invites.h"
#include "social/social_module.h"
#include "system_color_scheme.h"
#include "teen_mode_store.h"
#include "theme_store.h"
#include "toast_store.h"
#include "tools/tools_module.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

namespace kiwa::frame {

// Member initializers run in declaration order. The theme gets raw pointers to m_systemScheme and
// m_storage, so those members must stay declared before m_theme.
CompositionRoot::CompositionRoot(const DesktopHost& host, core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_clock(&clock)
    , m_storage(std::make_unique<core::KvStore>())
    , m_systemScheme(std::make_unique<components::SystemColorScheme>())
    , m_theme(std::make_unique<components::ThemeStore>(
          m_storage.get(), [scheme = m_systemScheme.get()] { return scheme->dark(); }))
    , m_language(std::make_unique<components::LanguageStore>(m_storage.get()))
    , m_legal(std::make_unique<components::LegalLinks>(host.openUrl))
    , m_toast(std::make_unique<components::ToastStore>(clock))
    , m_alerts(std::make_unique<components::AlertStore>(
          [] { return components::t(QStringLiteral("common.ok")); })) {
    // ThemeStore reads the system scheme through the lambda above; this signal tells it when to
    // read again.
    connect(m_systemScheme.get(), &components::SystemColorScheme::changed, m_theme.get(),
            &components::ThemeStore::systemSchemeChanged);
    // loadTexts creates m_textTables and m_i18n, which applyLanguage dereferences, so it runs
    // before the language signal can reach applyLanguage.
    loadTexts();
    connect(m_language.get(), &components::LanguageStore::changed, this, &CompositionRoot::applyLanguage);
    // m_theme is already built, so the window gets its colour now and then follows theme changes.
    followBackgroundColour();
    core::ClientSessionOptions options;
    // A non-null host bridge is the test for running inside the desktop shell; the same test gates
    // purchases below.
    options.isDesktopShell = m_host.bridge != nullptr;
    m_session = std::make_unique<core::ClientSession>(*m_storage, clock, std::move(options));
    // PhoneLogin takes the session's auth and analytics, so it can only be built after m_session.
    m_login = std::make_unique<core::PhoneLogin>(m_session->auth(), clock, &m_session->analytics(),
                                                 components::textLookup());
    m_countryCodes = std::make_unique<core::CountryCodeModel>();
    // One lookup is copied into every module's deps below.
    const core::TextLookup translate = components::textLookup();
    // The router first: the controllers are handed it, and the guard reads their group list.
    m_nav = std::make_unique<navigation::NavigationContext>(&m_session->analytics(), clock);
    messaging::MessagingModuleDeps messagingDeps;
    messagingDeps.session = m_session.get();
    messagingDeps.storage = m_storage.get();
    messagingDeps.clock = &clock;
    messagingDeps.navigator = &m_nav->router();
    messagingDeps.locale = components::getLocale();
    messagingDeps.translate = translate;
    messagingDeps.openUrl = m_host.openUrl;
    m_messaging = std::make_unique<messaging::MessagingModule>(std::move(messagingDeps));
    // IslandModule takes references to the session, messaging and the router, so it must follow
    // both.
    m_island = std::make_unique<island::IslandModule>(*m_session, *m_messaging, m_nav->router(), *m_storage,
                                                      translate);
    social::SocialModuleDeps socialDeps;
    socialDeps.session = m_session.get();
    socialDeps.storage = m_storage.get();
    socialDeps.clock = &clock;
    socialDeps.navigator = &m_nav->router();
    socialDeps.translate = translate;
    // The social module reads islands from the messaging module's conversations store, not from a
    // store of its own.
    socialDeps.islands = &m_messaging->conversations();
    socialDeps.openUrl = m_host.openUrl;
    m_social = std::make_unique<social::SocialModule>(std::move(socialDeps));
    m_social->connectNotices([toast = m_toast.get()](const QString& text) { toast->show(text); });
    // The guard reads the messaging group store, so it can only be installed once messaging
    // exists. The invite callback holds a pointer into m_social. m_nav is declared after m_social,
    // so m_nav is destroyed first.
    m_nav->installGuard(m_session->auth(), m_session->profile(), m_messaging->groups(),
                        [invites = &m_social->invites()](const QString& token, const QString& share) {
                            invites->presentToken(token, QString(core::FRIEND_CHANNEL_LINK), share);
                        });
    // Built once here, with the app's toast: its realtime notifier lives as long as the interface.
    social::FeedbackModuleDeps feedbackDeps;
    feedbackDeps.session = m_session.get();
    feedbackDeps.clock = &clock;
    feedbackDeps.navigator = &m_nav->router();
    feedbackDeps.toast = m_toast.get();
    feedbackDeps.translate = translate;
    m_feedback = std::make_unique<social::FeedbackModule>(std::move(feedbackDeps));
    economy::EconomyModuleDeps economyDeps;
    economyDeps.session = m_session.get();
    economyDeps.clock = &clock;
    economyDeps.navigator = &m_nav->router();
    economyDeps.conversations = &m_messaging->conversations();
    economyDeps.drafts = &m_messaging->drafts();
    economyDeps.openUrl = m_host.openUrl;
    economyDeps.translate = translate;
    // Buying shells works only inside the desktop shell (the mainland market's desktop build).
    economyDeps.purchasesAvailable = m_host.bridge != nullptr;
    m_economy = std::make_unique<economy::EconomyModule>(std::move(economyDeps));
    tools::ToolsModuleDeps toolsDeps;
    toolsDeps.session = m_session.get();
    toolsDeps.clock = &clock;
    toolsDeps.navigator = &m_nav->router();
    toolsDeps.chat = &m_messaging->chat();
    toolsDeps.storage = m_storage.get();
    toolsDeps.translate = translate;
    m_tools = std::make_unique<tools::ToolsModule>(std::move(toolsDeps));
    messaging::manage::ManageDeps manageDeps;
    manageDeps.session = m_session.get();
    manageDeps.storage = m_storage.get();
    manageDeps.clock = &clock;
    manageDeps.navigator = &m_nav->router();
    manageDeps.conversations = &m_messaging->conversations();
    manageDeps.groups = &m_messaging->groups();
    manageDeps.chat = &m_messaging->chat();
    manageDeps.translate = translate;
    m_manage = std::make_unique<messaging::manage::ManageContext>(std::move(manageDeps));
    // Links the messaging module's navigator to the navigation context; this needs both to exist.
    m_nav->connectNavigator(m_messaging->navigator());
    // No exit callback is passed, so decline here only tracks analytics.
    m_consent = std::make_unique<ConsentStore>(m_storage.get(), &m_session->analytics());
    BootPopupsDeps popupDeps;
    popupDeps.clock = &clock;
    popupDeps.auth = &m_session->auth();
    popupDeps.launch = &m_session->launch();
    popupDeps.router = &m_nav->router();
    popupDeps.toast = m_toast.get();
    popupDeps.alerts = m_alerts.get();
    popupDeps.translate = translate;
    m_bootPopups = std::make_unique<BootPopupsContext>(storageOver(m_storage.get()), std::move(popupDeps));

    RootLayoutDeps deps;
    deps.consent = m_consent.get();
    deps.auth = &m_session->auth();
    deps.analytics = &m_session->analytics();
    deps.clock = &clock;
    // The host registers the embedded fonts before it creates the interface, so they are loaded here.
    deps.postConsentBootstrap = [session = m_session.get()] { session->runPostConsentBootstrap(); };
    deps.startSessionBootstrap = [session = m_session.get()] { session->start(); };
    m_root = std::make_unique<RootLayout>(std::move(deps));
    // The overlay gets its accessors before the signals are wired. Both the data signal and the
    // load-state signal lead to the same re-read.
    m_root->setGroupList(bootGroupList());
    connect(&m_messaging->groups(), &messaging::GroupCountStore::groupsChanged, m_root.get(),
            &RootLayout::onGroupListChanged);
    connect(&m_messaging->groups(), &messaging::GroupCountStore::stateChanged, m_root.get(),
            &RootLayout::onGroupListChanged);
    m_settings = std::make_unique<settings::SettingsContext>(
        m_session->http(), m_session->auth(), m_session->profile(), m_session->presence(),
        m_session->launch(), m_session->upload(), &m_session->analytics(), clock, *m_toast, *m_alerts,
        m_nav->router());
    settings::MePageDeps meDeps;
    meDeps.wallet = &m_economy->wallet();
    meDeps.recharge = &m_economy->catalog();
    meDeps.feedback = &m_feedback->store();
    meDeps.legal = m_legal.get();
    // The Me pages take the wallet, catalog and feedback store, so this must follow the economy
    // and feedback modules.
    m_settings->buildMePages(std::move(meDeps), m_host.shellVersion);
    // Registering hooks calls m_root->provideHook, so it needs m_root and must come before mount.
    provideRootHooks();
    // The environment selection settles first: every request and the session bootstrap use it.
    core::fireAndForget(m_session->ensureEnvironmentReady(), QStringLiteral("environment selection"));
    m_root->mount();
}

// Each factory builds a fresh hook object whenever the root layout asks for that name. The lambdas
// capture this or raw pointers to members that are declared before m_root.
void CompositionRoot::provideRootHooks() {
    core::ClientSession* session = m_session.get();
    m_root->provideHook(QStringLiteral("useProtectedRoute"),
                        [this] { return std::make_unique<RouteGuardHook>(m_nav->guard()); });
    m_root->provideHook(QStringLiteral("useLaunchSync"), [session] { return session->makeLaunchSync(); });
    // These three names get a hook that carries only its name.
    for (const QString& name : {QStringLiteral("usePush"), QStringLiteral("useRechargeRescan"),
                                QStringLiteral("useDesktopContextMenuGuard")}) {
        m_root->provideHook(name, [name] { return std::make_unique<DesktopNoOpHook>(name); });
    }
    // Deps are gathered when the hook is built, not at registration. The teen-mode store is read
    // from m_bootPopups at that moment.
    m_root->provideHook(QStringLiteral("useDesktopMessageNotifications"), [this] {
        DesktopNotificationDeps deps;
        deps.host = m_host;
        deps.conversations = &m_messaging->conversations();
        deps.navigator = &m_nav->router();
        deps.groups = &m_messaging->groups();
        deps.toast = m_toast.get();
        deps.teenMode = &m_bootPopups->teenMode();
        // The returned unsubscribe function is kept by DesktopMessageNotifications and called in
        // its destructor.
        deps.subscribeRealtime = [session =
                                      m_session.get()](RealtimeListener listener) -> RealtimeUnsubscribe {
            return session->realtime().subscribe(std::move(listener));
        };
        return std::make_unique<DesktopMessageNotifications>(std::move(deps));
    });
    m_root->provideHook(QStringLiteral("useMemeCatalogSync"), [session, messaging = m_messaging.get()] {
        return std::make_unique<messaging::MemeCatalogSync>(session->auth(), messaging->memeCatalog());
    });
    m_root->provideHook(QStringLiteral("useDesktopUpdateCheck"), [this] {
        DesktopUpdateCheckDeps deps;
        deps.host = m_host;
        deps.clock = m_clock;
        deps.toast = m_toast.get();
        deps.alerts = m_alerts.get();
        deps.translate = components::textLookup();
        return std::make_unique<DesktopUpdateCheck>(std::move(deps));
    });
    // The window pointer is copied when the hook is registered, not when it is built.
    m_root->provideHook(QStringLiteral("useRealtimeLifecycle"), [session, window = m_host.mainWindow] {
        return std::make_unique<RealtimeLifecycleHook>(session->auth(), session->realtimeLifecycle(), window);
    });
    m_root->provideHook(QStringLiteral("useAppLogUserId"), [session] {
        return std::make_unique<AppLogUserIdHook>(session->auth(), session->analytics());
    });
    m_root->provideHook(QStringLiteral("useAnalyticsCommonContext"), [session] {
        return std::make_unique<AnalyticsCommonContextHook>(session->auth(), session->analytics());
    });
}

// Three callables: the current error, whether a group count has loaded, and a retry. The retry
// resets the store, then starts ensureGroups without waiting.
BootGroupList CompositionRoot::bootGroupList() {
    messaging::GroupCountStore* groups = &m_messaging->groups();
    return {[groups] { return groups->error(); }, [groups] { return groups->groupCount().has_value(); },
            [groups] {
                groups->retry();
                core::fireAndForget(groups->ensureGroups(), QStringLiteral("group list retry"));
            }};
}

void CompositionRoot::openLinks(const QStringList& links) {
    m_nav->openLinks(links);
}

void CompositionRoot::followBackgroundColour() {
    // qobject_cast yields null when the main window is absent or is not a QQuickWindow; then
    // nothing is painted.
    auto apply = [this] {
        if (auto* window = qobject_cast<QQuickWindow*>(m_host.mainWindow)) {
            window->setColor(m_theme->bgApp());
        }
    };
    connect(m_theme.get(), &components::ThemeStore::changed, this, apply);
    // Called once now, so the starting colour is set without waiting for a theme change.
    apply();
}

// Reads one embedded text table per supported locale, keyed by locale. When there is no reader or
// no file, that locale gets empty bytes.
void CompositionRoot::loadTexts() {
    QHash<QString, QByteArray> json;
    for (const QLatin1String locale : components::SUPPORTED_LOCALES) {
        const QString key = components::textTablePath(locale);
        json.insert(locale,
                    m_host.readEmbedded ? m_host.readEmbedded(key).value_or(QByteArray()) : QByteArray());
    }
    QString error;
    const auto tables = components::loadTextTables(json, &error);
    // On a parse failure the app still starts: it logs and goes on with empty tables, so texts
    // come out missing rather than crashing.
    if (!tables) {
        qCritical("interface texts unavailable: %s", qPrintable(error));
    }
    m_textTables = std::make_shared<const components::TextTables>(tables.value_or(components::TextTables{}));
    // Owned through its Qt parent, not a smart pointer.
    m_i18n = new components::I18n(nullptr, this);
    applyLanguage();
    // The octopus's pictures come from the same embedded table as the texts.
    if (m_host.readEmbedded)
        components::OctopusComposer::shared().setLayerReader(m_host.readEmbedded);
}

// Rebuilds the translator only when the locale differs from the installed one, so repeated changed
// signals cost nothing.
void CompositionRoot::applyLanguage() {
    const QString locale = m_language->locale();
    if (m_translator && m_translator->locale() == locale)
        return;
    m_translator = std::make_shared<const components::Translator>(locale, *m_textTables);
    components::installTranslator(m_translator);
    m_i18n->setTranslator(m_translator);
    // A missing Qt translation is only logged; the app's own texts are already switched.
    if (!components::applyQtTranslations(locale))
        qInfo("Qt's own texts stay in English: no Qt translations for %s are installed", qPrintable(locale));
}

// Defined here, where every forward-declared member type is complete, so the unique_ptr members
// can be destroyed.
CompositionRoot::~CompositionRoot() = default;

// Publishes the same instances the constructor built; nothing is copied per engine.
void CompositionRoot::exposeTo(QQmlEngine& engine) {
    components::provide<components::ThemeStore>(engine, m_theme.get());
    components::provide<components::ToastStore>(engine, m_toast.get());
    components::provide<components::AlertStore>(engine, m_alerts.get());
    components::provide<components::I18n>(engine, m_i18n);
    components::provide<components::LanguageStore>(engine, m_language.get());
    components::provide<components::LegalLinks>(engine, m_legal.get());
    components::provide<ConsentStore>(engine, m_consent.get());
    m_bootPopups->exposeTo(engine);
    components::provide<RootLayout>(engine, m_root.get());
    components::provide<core::AuthStore>(engine, &m_session->auth());
    components::provide<core::PhoneLogin>(engine, m_login.get());
    components::provide<core::CountryCodeModel>(engine, m_countryCodes.get());
    components::provide<core::LaunchStore>(engine, &m_session->launch());
    m_settings->exposeTo(engine);
    m_messaging->provideTo(engine);
    m_island->provideTo(engine);
    m_social->provideTo(engine);
    m_feedback->provideTo(engine);
    m_economy->provideTo(engine);
    m_tools->provideTo(engine);
    m_manage->provideTo(engine);
    m_nav->exposeTo(engine);
    // The error handler is created only on the first call, so it stays bound to the first engine
    // passed in.
    if (!m_globalErrors) {
        m_globalErrors =
            new GlobalErrorHandler(engine, &m_session->analytics(), m_root->errorBoundary(), this);
    }
}

} // namespace kiwa::frame

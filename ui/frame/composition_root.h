/*
 * Declares the object that assembles the interface. Forward declarations keep this header light,
 * which is why the destructor is defined in the .cpp. Accessors return references to objects the
 * root owns, so they are valid only while the root lives.
 */
#pragma once

#include "app_frame.h"

#include <QObject>
#include <memory>

class QQmlEngine;

namespace kiwa::messaging {
class MessagingModule;
}
namespace kiwa::island {
class IslandModule;
}
namespace kiwa::social {
class SocialModule;
class FeedbackModule;
} // namespace kiwa::social
namespace kiwa::economy {
class EconomyModule;
}

namespace kiwa::messaging::manage {
class ManageContext;
}
namespace kiwa::tools {
class ToolsModule;
}
namespace kiwa::core {
class ClientSession;
class Clock;
class CountryCodeModel;
class KvStore;
class PhoneLogin;
} // namespace kiwa::core

namespace kiwa::components {
class AlertStore;
class I18n;
class LanguageStore;
class LegalLinks;
class SystemColorScheme;
class ThemeStore;
class ToastStore;
class Translator;
} // namespace kiwa::components

namespace kiwa::frame::settings {
class SettingsContext;
}
namespace kiwa::frame::navigation {
class NavigationContext;
}

namespace kiwa::frame {

class BootPopupsContext;
class ConsentStore;
class GlobalErrorHandler;
struct BootGroupList;
class RootLayout;

// Owns the interface's long-lived services and stores and hands them to QML. One per process.
class CompositionRoot : public QObject {
    Q_OBJECT
public:
    // The host is copied into m_host. The clock is kept only by pointer, so it must outlive the
    // root.
    CompositionRoot(const DesktopHost& host, core::Clock& clock, QObject* parent = nullptr);
    ~CompositionRoot() override;

    // Can be called once per engine; see the .cpp for the error handler, which is created once.
    void exposeTo(QQmlEngine& engine);

    // These dereference members the constructor always fills, so they are non-null once
    // construction has finished.
    core::KvStore& storage() { return *m_storage; }
    components::ThemeStore& theme() { return *m_theme; }
    components::LanguageStore& language() { return *m_language; }
    components::ToastStore& toast() { return *m_toast; }
    components::AlertStore& alerts() { return *m_alerts; }
    ConsentStore& consent() { return *m_consent; }
    BootPopupsContext& bootPopups() { return *m_bootPopups; }
    RootLayout& rootLayout() { return *m_root; }
    core::ClientSession& session() { return *m_session; }
    messaging::MessagingModule& messaging() { return *m_messaging; }
    navigation::NavigationContext& navigation() { return *m_nav; }
    // Opens the pages these links lead to ("kiwa://…" and share links); others are ignored.
    void openLinks(const QStringList& links);
    const DesktopHost& host() const { return m_host; }

private:
    void loadTexts();
    // The texts, and Qt's own, in the language the user chose.
    void applyLanguage();
    void provideRootHooks();
    // The group list as the boot overlay reads it.
    BootGroupList bootGroupList();
    void followBackgroundColour();

    // Held by value, so the host struct passed to the constructor need not outlive the root.
    DesktopHost m_host;
    // Borrowed: the root never deletes it.
    core::Clock* m_clock;
    // Declaration order is construction order, and destruction runs in reverse. Members that
    // others point into must stay above them.
    std::unique_ptr<core::KvStore> m_storage;
    std::unique_ptr<components::SystemColorScheme> m_systemScheme;
    std::unique_ptr<components::ThemeStore> m_theme;
    std::unique_ptr<components::LanguageStore> m_language;
    std::unique_ptr<components::LegalLinks> m_legal;
    std::unique_ptr<components::ToastStore> m_toast;
    std::unique_ptr<components::AlertStore> m_alerts;
    std::unique_ptr<core::ClientSession> m_session;
    // The sign-in screen's logic and its country list.
    std::unique_ptr<core::PhoneLogin> m_login;
    std::unique_ptr<core::CountryCodeModel> m_countryCodes;
    std::unique_ptr<messaging::MessagingModule> m_messaging;
    std::unique_ptr<island::IslandModule> m_island;
    std::unique_ptr<social::SocialModule> m_social;
    std::unique_ptr<social::FeedbackModule> m_feedback;
    std::unique_ptr<economy::EconomyModule> m_economy;
    std::unique_ptr<tools::ToolsModule> m_tools;
    std::unique_ptr<messaging::manage::ManageContext> m_manage;
    std::unique_ptr<navigation::NavigationContext> m_nav;
    std::unique_ptr<ConsentStore> m_consent;
    std::unique_ptr<BootPopupsContext> m_bootPopups;
    std::unique_ptr<RootLayout> m_root;
    std::unique_ptr<settings::SettingsContext> m_settings;
    // Created by the first exposeTo and owned through its Qt parent.
    GlobalErrorHandler* m_globalErrors = nullptr;
    // Null until the first applyLanguage; replaced on each locale change.
    std::shared_ptr<const components::Translator> m_translator;
    // Filled once in loadTexts; every translator built later reads from it.
    std::shared_ptr<const QHash<QString, QHash<QString, QString>>> m_textTables;
    // Owned through its Qt parent, this.
    components::I18n* m_i18n = nullptr;
};

} // namespace kiwa::frame

#pragma once

#include "app_frame.h"

#include <QObject>

#include <memory>

class QQmlEngine;

namespace kiwa::core {
class Clock;
class KvStore;
} // namespace kiwa::core

namespace kiwa::frame {

class AlertStore;
class I18n;
class Translator;
class ThemeStore;
class SessionContext;
class ToastStore;

// Owns the interface's long-lived services and stores and hands them to QML. One per process.
class CompositionRoot : public QObject {
    Q_OBJECT
public:
    CompositionRoot(const DesktopHost& host, core::Clock& clock, QObject* parent = nullptr);
    ~CompositionRoot() override;

    void exposeTo(QQmlEngine& engine);

    core::KvStore& storage() { return *m_storage; }
    ThemeStore& theme() { return *m_theme; }
    ToastStore& toast() { return *m_toast; }
    AlertStore& alerts() { return *m_alerts; }
    const DesktopHost& host() const { return m_host; }

private:
    void loadTexts();

    DesktopHost m_host;
    std::unique_ptr<core::KvStore> m_storage;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<ToastStore> m_toast;
    std::unique_ptr<AlertStore> m_alerts;
    std::unique_ptr<SessionContext> m_session;
    std::shared_ptr<const Translator> m_translator;
    I18n* m_i18n = nullptr;
};

} // namespace kiwa::frame

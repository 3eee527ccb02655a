#include "composition_root.h"

#include "alert_store.h"
#include "i18n.h"
#include "kv_store.h"
#include "session_context.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStyleHints>

namespace kiwa::frame {

namespace {
bool platformPrefersDark() {
    // Qt 6.4 has no colour-scheme hint; a dark window palette is the platform's answer.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
} // namespace

CompositionRoot::CompositionRoot(const DesktopHost& host, core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_storage(std::make_unique<core::KvStore>())
    , m_theme(std::make_unique<ThemeStore>(m_storage.get(), platformPrefersDark))
    , m_toast(std::make_unique<ToastStore>(clock))
    , m_alerts(std::make_unique<AlertStore>([] { return t(QStringLiteral("common.ok")); })) {
    loadTexts();
    m_session = std::make_unique<SessionContext>(*m_storage, clock);
    m_session->start();
}

void CompositionRoot::loadTexts() {
    QHash<QString, QByteArray> json;
    for (const QLatin1String locale : SUPPORTED_LOCALES) {
        const QString key = textTablePath(locale);
        json.insert(locale, m_host.readEmbedded ? m_host.readEmbedded(key).value_or(QByteArray()) : QByteArray());
    }
    QString error;
    const auto tables = loadTextTables(json, &error);
    if (!tables) {
        qCritical("interface texts unavailable: %s", qPrintable(error));
    }
    m_translator = std::make_shared<const Translator>(getInitialLocale(), tables.value_or(TextTables{}));
    installTranslator(m_translator);
    m_i18n = new I18n(m_translator, this);
}

CompositionRoot::~CompositionRoot() = default;

void CompositionRoot::exposeTo(QQmlEngine& engine) {
    auto* context = engine.rootContext();
    context->setContextProperty(QStringLiteral("isDesktopShell"), m_host.bridge != nullptr);
    context->setContextProperty(QStringLiteral("theme"), m_theme.get());
    context->setContextProperty(QStringLiteral("toast"), m_toast.get());
    context->setContextProperty(QStringLiteral("alerts"), m_alerts.get());
    context->setContextProperty(QStringLiteral("i18n"), m_i18n);
    m_session->exposeTo(engine);
}

} // namespace kiwa::frame

/*
 * Decides whether the desktop wants dark colours, preferring the freedesktop appearance portal
 * over the application palette. The constructor installs an application event filter, subscribes
 * to the portal's SettingChanged signal and starts an asynchronous Read. Both replies go through
 * setPortalScheme, which emits changed() only when dark() flips. Palette change events emit
 * changed() only while the portal has given no dark or light answer. m_portalScheme is empty until
 * the first portal reply, so the palette answers meanwhile.
 */
#include "system_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>

namespace kiwa::components {

namespace {

Q_LOGGING_CATEGORY(lcScheme, "kiwa.components.colorscheme")

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// Read() wraps the value in a second variant; SettingChanged and ReadOne do not.
std::optional<uint> schemeValue(QVariant value) {
    // Peels off QDBusVariant layers until a plain value remains. A value that is not a number
    // yields nullopt, which dark() treats the same as having no portal.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

} // namespace

SystemColorScheme::SystemColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    if (auto* app = QGuiApplication::instance())
        app->installEventFilter(this);
    // Without a connection neither the subscription nor the Read is attempted, so the palette
    // alone answers.
    if (!m_bus.isConnected())
        return;
    if (!m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                       this, SLOT(onSettingChanged(QDBusMessage))))
        qCWarning(lcScheme) << "cannot follow the appearance portal:" << m_bus.lastError().message();
    readPortal();
}

bool SystemColorScheme::paletteIsDark() {
    const QPalette palette = QGuiApplication::palette();
    // Dark means the window is less light than its text: a window of lightness 32 under text of
    // 240 is dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool SystemColorScheme::dark() const {
    if (m_portalScheme == kPrefersDark)
        return true;
    if (m_portalScheme == kPrefersLight)
        return false;
    // Portal value 0, any other unknown number and no answer at all each fall back to the palette.
    return paletteIsDark();
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
        (!m_portalScheme || (*m_portalScheme != kPrefersDark && *m_portalScheme != kPrefersLight)))
        Q_EMIT changed();
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::readPortal() {
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Asked without waiting: a portal that has to be started first must not hold up the first frame.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SystemColorScheme::onPortalRead);
}

void SystemColorScheme::onPortalRead(QDBusPendingCallWatcher* call) {
    // The watcher is deleted later rather than at once because it is still emitting finished while
    // this runs.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // An error, such as no portal service on the bus, leaves m_portalScheme empty.
    if (reply.isError()) {
        qCInfo(lcScheme) << "no appearance portal; following the application palette:"
                         << reply.error().name();
        return;
    }
    setPortalScheme(schemeValue(QVariant::fromValue(reply.value())));
}

void SystemColorScheme::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The signal carries namespace, key and value; other portal settings are ignored.
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance &&
        arguments.at(1).toString() == kColorScheme)
        setPortalScheme(schemeValue(arguments.at(2)));
}

void SystemColorScheme::setPortalScheme(std::optional<uint> scheme) {
    // Comparing dark() rather than raw values keeps changed() quiet when 0 turns into nullopt,
    // because both fall back to the palette.
    const bool before = dark();
    m_portalScheme = scheme;
    if (dark() != before)
        Q_EMIT changed();
}

} // namespace kiwa::components

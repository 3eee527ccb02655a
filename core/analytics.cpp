/*
 * Builds analytics events by layering a common context, the latest network snapshot and the
 * caller's props, then hands them to an optional sink, logging any failure instead of passing it
 * on. Analytics keeps two pieces of shared state: m_context, written by setAnalyticsUser,
 * setFunnelRole and the environment subscription, and m_network, written by applyNetworkSnapshot.
 * After startNetworkStatusTracking connects the QNetworkInformation signals, readPlatformNetwork
 * feeds applyNetworkSnapshot, which also decides whether the network has recovered and runs the
 * recovery subscribers. Callbacks handed out to other code check whether m_alive has expired, so
 * they do nothing once the object is gone. Free helpers truncate text, normalise error fields and
 * map Qt network readings to a snapshot.
 */
#include "analytics.h"

#include "base_query.h"
#include "core_log.h"
#include "environment.h"
#include "request_report.h"

#include <cmath>
#include <exception>

namespace kiwa::core {

// A linear scan with an exact, case-sensitive comparison against each entry of the event table.
bool isKnownAnalyticsEvent(const QString& name) {
    for (const auto& e : KNOWN_ANALYTICS_EVENTS)
        if (name == e)
            return true;
    return false;
}

QJsonObject AnalyticsText::toProps() const {
    return {{QStringLiteral("text"), text},
            {QStringLiteral("text_length"), textLength},
            {QStringLiteral("text_truncated"), textTruncated}};
}

// Counts code points rather than UTF-16 units: a valid surrogate pair counts once and a lone
// surrogate counts as one. cut is the UTF-16 index where the first code point past the limit
// starts, so left(cut) never splits a pair. With a limit of 1000, a text of 1000 emoji (2000
// units) is not truncated. A text of 1001 emoji gives cut = 2000 and textLength = 1001.
AnalyticsText truncateAnalyticsText(const QString& text) {
    AnalyticsText out;
    qsizetype cut = -1;
    int points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The check runs before the current point is counted, so index i is where the first excess
        // code point begins, and only the first such index is kept.
        if (points == ANALYTICS_TEXT_MAX_CHARS && cut < 0)
            cut = i;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++points;
    }
    out.textLength = points;
    out.textTruncated = cut >= 0;
    out.text = cut >= 0 ? text.left(cut) : text;
    return out;
}

namespace {

// A string is trimmed and becomes null when blank. A finite number is turned into its decimal
// string. NaN, infinity, booleans, objects and missing values all give null.
QJsonValue codeProp(const QJsonValue& code) {
    if (code.isString()) {
        const QString t = code.toString().trimmed();
        return t.isEmpty() ? QJsonValue() : QJsonValue(t);
    }
    if (code.isDouble() && std::isfinite(code.toDouble()))
        return QJsonValue(jsNumberToString(code.toDouble()));
    return QJsonValue();
}

QJsonValue messageProp(const QJsonValue& message) {
    if (!message.isString())
        return QJsonValue();
    const QString t = message.toString().trimmed();
    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

} // namespace

// The optional integer code becomes its decimal string. A message that is not a string, or is
// blank after trimming, gives null.
QJsonObject resolveErrorProps(const Error& error) {
    return {
        {QStringLiteral("error_code"), error.code ? QJsonValue(QString::number(*error.code)) : QJsonValue()},
        {QStringLiteral("error_message"), messageProp(error.message)}};
}

// toObject on a non-object gives an empty object, so a plain string or a number yields missing
// code and message values, and both props become null.
QJsonObject resolveErrorProps(const QJsonValue& thrown) {
    const QJsonObject o = thrown.toObject();
    return {{QStringLiteral("error_code"), codeProp(o.value(QLatin1String("code")))},
            {QStringLiteral("error_message"), messageProp(o.value(QLatin1String("message")))}};
}

QJsonObject NetworkSnapshot::toProps() const {
    return {{QStringLiteral("network_type"), type},
            {QStringLiteral("network_subtype"), subtype ? QJsonValue(*subtype) : QJsonValue()},
            {QStringLiteral("is_internet_reachable"), internetReachable}};
}

// Disconnected wins whatever the medium is. Otherwise the medium picks the type, and the
// reachability picks connected and internetReachable. Unknown reachability leaves connected empty.
// Local, Site and Online set connected, but only Online with no captive portal reports "true".
// Example: Site over WiFi gives wifi, connected, "false".
NetworkSnapshot networkSnapshotFrom(QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium, bool behindCaptivePortal) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    NetworkSnapshot s;
    if (reachability == R::Disconnected) {
        s.type = QStringLiteral("none");
        s.connected = false;
        s.internetReachable = QStringLiteral("false");
        return s;
    }
    switch (medium) {
    case M::WiFi:
        s.type = QStringLiteral("wifi");
        break;
    case M::Cellular:
        s.type = QStringLiteral("cellular");
        s.subtype = QStringLiteral("unknown"); // the platform does not tell the generation
        break;
    case M::Ethernet:
        s.type = QStringLiteral("ethernet");
        break;
    case M::Bluetooth:
        s.type = QStringLiteral("bluetooth");
        break;
    case M::Unknown:
        // An unknown medium is reported as "unknown" only when the reachability is unknown too. A
        // link that is known to be up but has no reported medium becomes "other".
        s.type = reachability == R::Unknown ? QStringLiteral("unknown") : QStringLiteral("other");
        break;
    }
    if (reachability == R::Unknown) {
        s.internetReachable = QStringLiteral("unknown");
    } else {
        s.connected = true;
        s.internetReachable = reachability == R::Online && !behindCaptivePortal ? QStringLiteral("true")
                                                                                : QStringLiteral("false");
    }
    return s;
}

QList<TrackedEvent> RecordingAnalyticsSink::named(const QString& name) const {
    QList<TrackedEvent> out;
    for (const auto& e : events)
        if (e.name == name)
            out.append(e);
    return out;
}

Analytics::Analytics(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {
    // All five keys exist from the start, so every event carries them even before any setter runs.
    // app_env reads "release" until initAnalyticsCommonContext applies the real environment.
    m_context = {{QStringLiteral("acting_user_id"), QJsonValue()},
                 {QStringLiteral("space_no"), QJsonValue()},
                 {QStringLiteral("auth_status"), QStringLiteral("loading")},
                 {QStringLiteral("funnel_role"), QJsonValue()},
                 {QStringLiteral("app_env"), QStringLiteral("release")}};
}

// Ends the environment subscription. Recovery unsubscribers and any callback still held elsewhere
// test m_alive for expiry, which happens when the member is destroyed after this body.
Analytics::~Analytics() {
    *m_alive = false;
    if (m_envUnsubscribe)
        m_envUnsubscribe();
}

// Keys are inserted in order, so a later layer overwrites an earlier one. For example, a caller
// prop network_type replaces the snapshot's value. The event is returned even when there is no
// sink.
TrackedEvent Analytics::track(const QString& name, const QJsonObject& props) {
    TrackedEvent event;
    event.name = name;
    event.props = m_context;
    const QJsonObject network = m_network.toProps();
    for (auto it = network.begin(); it != network.end(); ++it)
        event.props.insert(it.key(), it.value());
    for (auto it = props.begin(); it != props.end(); ++it)
        event.props.insert(it.key(), it.value());
    event.timestamp = m_clock.now();
    trackAppLogEvent(event);
    return event;
}

// Catches everything that track throws while building the event. Sink failures are already caught
// inside trackAppLogEvent, so a failing sink still yields the event.
std::optional<TrackedEvent> Analytics::safeTrack(const QString& name, const QJsonObject& props) noexcept {
    try {
        return track(name, props);
    } catch (const std::exception& e) {
        qCWarning(lcAnalytics) << "[AppLog] track failed for" << name << "-" << e.what();
    } catch (...) {
        qCWarning(lcAnalytics) << "[AppLog] track failed for" << name;
    }
    return std::nullopt;
}

// A sink exception is logged with the event name and is never rethrown to the tracking caller.
void Analytics::trackAppLogEvent(const TrackedEvent& event) {
    if (!m_sink)
        return; // no SDK: built, not delivered
    try {
        m_sink->deliver(event);
    } catch (...) {
        qCWarning(lcAnalytics).noquote()
            << QStringLiteral("[AppLog] track failed for \"%1\".").arg(event.name);
    }
}

void Analytics::setAppLogUserId(const std::optional<QString>& userNo) {
    if (!m_sink)
        return;
    try {
        m_sink->setUserUniqueId(userNo);
    } catch (...) {
        qCWarning(lcAnalytics).noquote() << QStringLiteral("[AppLog] setUserUniqueId failed.");
    }
}

void Analytics::initAnalyticsCommonContext(EnvironmentStore& environment) {
    // apply runs on every call. Only the first call subscribes, because m_envUnsubscribe is set
    // afterwards.
    auto apply = [this](const QString& env) {
        m_context.insert(QStringLiteral("app_env"),
                         env == ENVIRONMENT_PROD ? QStringLiteral("release") : QStringLiteral("dev"));
    };
    apply(environment.getCurrentEnvironment());
    if (m_envUnsubscribe)
        return; // subscribed once
    std::weak_ptr<bool> alive = m_alive;
    // The lambda captures this through apply, so the alive check keeps a late environment change
    // from touching a destroyed object.
    m_envUnsubscribe = environment.subscribeEnvironmentChange([alive, apply](const QString& env) {
        if (!alive.expired())
            apply(env);
    });
}

void Analytics::setAnalyticsUser(const std::optional<AnalyticsActor>& actor, const QString& authStatus) {
    // The previous status is read before it is overwritten, so the transition test below can
    // compare against it.
    const QString previous = m_context.value(QLatin1String("auth_status")).toString();
    m_context.insert(QStringLiteral("acting_user_id"),
                     actor ? QJsonValue(actor->actingUserId) : QJsonValue());
    m_context.insert(QStringLiteral("space_no"),
                     actor && actor->spaceNo ? QJsonValue(*actor->spaceNo) : QJsonValue());
    m_context.insert(QStringLiteral("auth_status"), authStatus);
    // The SDK id is pushed again on every "authed" call, even with an unchanged status, so a new
    // actor id still reaches the sink. "anon" clears it only on a transition, for example authed
    // to anon but not anon to anon. "authed" with no actor, and "loading", send nothing.
    if (authStatus != previous || authStatus == QLatin1String("authed")) {
        if (authStatus == QLatin1String("authed") && actor)
            setAppLogUserId(actor->actingUserId);
        else if (authStatus == QLatin1String("anon"))
            setAppLogUserId(std::nullopt);
    }
}

void Analytics::setFunnelRole(const std::optional<QString>& role) {
    const QJsonValue value = role ? QJsonValue(*role) : QJsonValue();
    // Writes only on a change. An absent role stores null.
    if (m_context.value(QLatin1String("funnel_role")) != value)
        m_context.insert(QStringLiteral("funnel_role"), value);
}

void Analytics::startNetworkStatusTracking() {
    if (m_tracking)
        return;
    // The flag is set before the backend check, so a failed load is not retried by later calls and
    // the snapshot stays at its "unknown" default.
    m_tracking = true;
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcAnalytics) << "no network-information backend; network status stays unknown";
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { readPlatformNetwork(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { readPlatformNetwork(); });
    connect(info, &QNetworkInformation::isBehindCaptivePortalChanged, this,
            [this] { readPlatformNetwork(); });
    // Reads once right after connecting, so the current state applies without waiting for a change
    // signal.
    readPlatformNetwork();
}

void Analytics::readPlatformNetwork() {
    // Ignores readings that arrive after tracking has stopped.
    if (!m_tracking)
        return;
    if (QNetworkInformation* info = QNetworkInformation::instance())
        applyNetworkSnapshot(networkSnapshotFrom(info->reachability(), info->transportMedium(),
                                                 info->isBehindCaptivePortal()));
}

void Analytics::stopNetworkStatusTracking() {
    if (QNetworkInformation* info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
    m_tracking = false;
    // Resetting the snapshot and m_prevConnected means the first reading after a restart has no
    // earlier state to compare with.
    m_network = NetworkSnapshot();
    m_prevConnected.reset();
}

std::function<void()> Analytics::subscribeNetworkRecovery(std::function<void()> listener) {
    // Ids start at 1 and only ever grow, so an old unsubscriber never removes a later listener.
    // Calling it twice only erases a missing key.
    const quint64 id = m_nextListener++;
    m_recoveryListeners.emplace(id, std::move(listener));
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, id] {
        if (!alive.expired())
            m_recoveryListeners.erase(id);
    };
}

void Analytics::applyNetworkSnapshot(const NetworkSnapshot& snapshot) {
    const std::optional<bool> prevConnected = m_prevConnected;
    const QString prevType = m_network.type;
    m_network = snapshot;
    m_prevConnected = snapshot.connected;
    auto known = [](const QString& t) { return t != QLatin1String("unknown"); };
    // A first reading never counts as a recovery: an empty optional is not equal to false, and the
    // starting type is "unknown". A switch from wifi to cellular while connected counts; a switch
    // from unknown to wifi does not.
    const bool recovered =
        snapshot.connected == true &&
        (prevConnected == false || (known(prevType) && known(snapshot.type) && prevType != snapshot.type));
    if (!recovered)
        return;
    // Iterates over a copy, so a listener that unsubscribes during the loop cannot invalidate the
    // iteration. A listener added during the loop waits until the next recovery.
    const auto listeners = m_recoveryListeners;
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            qCWarning(lcAnalytics) << "network recovery subscriber failed (swallowed)";
        }
    }
}

void Analytics::reportRequestOutcome(const RequestOutcome& outcome) {
    if (outcome.success)
        return;
    // Successful requests produce no event. safeTrack keeps a failure in tracking away from the
    // request path.
    safeTrack(QString(AnalyticsEvent::APP_API_REQUEST_FAIL), requestFailureProps(outcome));
}

} // namespace kiwa::core

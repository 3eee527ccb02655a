#pragma once

// Product analytics: the fixed event vocabulary, the common context and network snapshot merged into
// every event, and track/safeTrack that never throw into the caller and never wait.
//
// The desktop has no analytics SDK: events are built and returned, handed to a pluggable
// AnalyticsSink when one is set (none in the product; RecordingAnalyticsSink in tests) and otherwise
// dropped; the SDK device id stays unknown and no user id is set.
//
//   Analytics analytics;
//   analytics.safeTrack(QString(AnalyticsEvent::LOGIN_SUCCESS), {{"method", "otp"}});

#include "analytics_events.h"
#include "clock.h"
#include "result.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QNetworkInformation>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

namespace kiwa::core {

class EnvironmentStore;
struct RequestOutcome;

namespace AnalyticsEvent {
#define KIWA_ANALYTICS_CONSTANT(name, value) inline constexpr QLatin1String name{value};
KIWA_ANALYTICS_EVENTS(KIWA_ANALYTICS_CONSTANT)
#undef KIWA_ANALYTICS_CONSTANT
} // namespace AnalyticsEvent

#define KIWA_ANALYTICS_VALUE(name, value) AnalyticsEvent::name,
inline constexpr std::array KNOWN_ANALYTICS_EVENTS{KIWA_ANALYTICS_EVENTS(KIWA_ANALYTICS_VALUE)};
#undef KIWA_ANALYTICS_VALUE
static_assert(KNOWN_ANALYTICS_EVENTS.size() == 153);

bool isKnownAnalyticsEvent(const QString& name);

inline constexpr int ANALYTICS_TEXT_MAX_CHARS = 1000;

// `text` cut to ANALYTICS_TEXT_MAX_CHARS code points, `text_length` the full length in code points,
// `text_truncated`.
struct AnalyticsText {
    QString text;
    int textLength = 0;
    bool textTruncated = false;
    QJsonObject toProps() const;
};
AnalyticsText truncateAnalyticsText(const QString& text);

// error_code (a non-blank trimmed string, or a finite number in decimal; else null) and
// error_message (the non-blank trimmed message; else null).
QJsonObject resolveErrorProps(const Error& error);
// The same for a thrown value: an object with `code`/`message`; anything else (a plain string) gives
// both null.
QJsonObject resolveErrorProps(const QJsonValue& thrown);

// network_type, network_subtype, is_internet_reachable, plus whether the state is connected.
struct NetworkSnapshot {
    QString type = QStringLiteral("unknown"); // wifi cellular ethernet bluetooth wimax vpn other none unknown
    std::optional<QString> subtype;           // cellular only: 2g 3g 4g 5g unknown
    QString internetReachable = QStringLiteral("unknown"); // "true", "false", "unknown"
    std::optional<bool> connected;
    QJsonObject toProps() const;
    bool operator==(const NetworkSnapshot&) const = default;
};
NetworkSnapshot networkSnapshotFrom(QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium,
                                    bool behindCaptivePortal = false);

// One built event.
struct TrackedEvent {
    QString name;
    QJsonObject props;
    qint64 timestamp = 0; // epoch ms
};

// Where events go. Must not block; may throw (the failure is logged and swallowed).
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void deliver(const TrackedEvent& event) = 0;
    virtual void setUserUniqueId(const std::optional<QString>& userNo) { Q_UNUSED(userNo); }
};

// Keeps every event (tests).
class RecordingAnalyticsSink final : public AnalyticsSink {
public:
    void deliver(const TrackedEvent& event) override { events.append(event); }
    void setUserUniqueId(const std::optional<QString>& userNo) override { userIds.append(userNo); }
    QList<TrackedEvent> named(const QString& name) const;
    QList<TrackedEvent> events;
    QList<std::optional<QString>> userIds;
};

struct AnalyticsActor {
    QString actingUserId;
    std::optional<QString> spaceNo;
};

class Analytics : public QObject {
    Q_OBJECT
public:
    explicit Analytics(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~Analytics() override;

    // Common context, then network snapshot, then `props` (later keys win); handed to the sink.
    TrackedEvent track(const QString& name, const QJsonObject& props = QJsonObject());
    TrackedEvent trackEvent(const QString& name, const QJsonObject& props = QJsonObject()) {
        return track(name, props);
    }
    // The same, but nothing escapes, not even a failure while building the properties.
    std::optional<TrackedEvent> safeTrack(const QString& name,
                                          const QJsonObject& props = QJsonObject()) noexcept;

    // Not owned; null drops events.
    void setSink(AnalyticsSink* sink) { m_sink = sink; }

    // app_env "release" for "prod", else "dev"; kept current on every environment change (subscribes
    // once).
    void initAnalyticsCommonContext(EnvironmentStore& environment);
    // acting_user_id, space_no and auth_status ("loading", "authed", "anon"); the SDK user id follows
    // the auth status.
    void setAnalyticsUser(const std::optional<AnalyticsActor>& actor, const QString& authStatus);
    void setFunnelRole(const std::optional<QString>& role);
    QJsonObject getCommonContextForTracking() const { return m_context; }
    QJsonObject getNetworkStatusForTracking() const { return m_network.toProps(); }

    // Once: reads the platform's network information and follows its changes.
    void startNetworkStatusTracking();
    // Stops following; the snapshot is "unknown" again.
    void stopNetworkStatusTracking();
    // Called when the network comes back (connected after disconnected, or a change between two known
    // types while connected). Returns the unsubscribe function. Subscriber exceptions are swallowed.
    std::function<void()> subscribeNetworkRecovery(std::function<void()> listener);
    // A new reading: updates the snapshot, then runs the recovery test.
    void applyNetworkSnapshot(const NetworkSnapshot& snapshot);

    // SDK bridge. There is no SDK on the desktop: the device id is always unknown.
    void trackAppLogEvent(const TrackedEvent& event);
    void setAppLogUserId(const std::optional<QString>& userNo);
    std::optional<QString> getAppLogDeviceId() const { return std::nullopt; }
    std::optional<QString> getDeviceId() const { return getAppLogDeviceId(); }

    // The composition root's request-outcome hook: failures become "app_api_request_fail".
    void reportRequestOutcome(const RequestOutcome& outcome);

private:
    void readPlatformNetwork();

    Clock& m_clock;
    AnalyticsSink* m_sink = nullptr;
    QJsonObject m_context;
    NetworkSnapshot m_network;
    bool m_tracking = false;
    std::optional<bool> m_prevConnected;
    std::function<void()> m_envUnsubscribe;
    quint64 m_nextListener = 1;
    std::map<quint64, std::function<void()>> m_recoveryListeners;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kiwa::core

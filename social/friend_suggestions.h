#pragma once

// People the user may know (named in their chats, not on Kiwa yet) and the switch that turns the
// suggestions off. The hub lists them with an unseen badge; inviting one marks it "INVITING" and sends
// the user's invite with the suggestion's attribution; dismissing hides it at once. Switching is
// optimistic and put back when the service refuses.

#include "core/friend/friend_records.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>

namespace kiwa::core {
class Analytics;
class Clock;
class HttpClient;
class KvStore;
class Timer;
} // namespace kiwa::core

namespace kiwa::social {

class ShareInvites;

struct FriendSuggestionsDeps {
    core::HttpClient* http = nullptr;
    core::KvStore* storage = nullptr; // the seen suggestion id
    core::Clock* clock = nullptr;     // the saving mark's delay
    core::Analytics* analytics = nullptr;
    ShareInvites* invites = nullptr;
    core::TextLookup translate;
};

class FriendSuggestions : public QObject {
    Q_OBJECT
    // id, personName, status, inviting, mentionText, message, sourceText; RECOMMENDED ones first.
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY itemsChanged)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY badgeChanged)
    Q_PROPERTY(Setting setting READ setting NOTIFY settingChanged)
    // A switch is being saved and has taken longer than a moment.
    Q_PROPERTY(bool savingShown READ savingShown NOTIFY settingChanged)
public:
    enum class Setting { Unknown, Loading, LoadFailed, On, Off };
    Q_ENUM(Setting)

    explicit FriendSuggestions(FriendSuggestionsDeps deps, QObject* parent = nullptr);
    ~FriendSuggestions() override;

    QVariantList items() const;
    bool loaded() const { return m_loaded; }
    int unseenCount() const;
    Setting setting() const { return m_setting; }
    bool savingShown() const { return m_savingShown; }

    Q_INVOKABLE void refresh();
    // The setting first when it is not known, then the suggestions unless they are off.
    Q_INVOKABLE void refreshBadge();
    Q_INVOKABLE void markSeen();
    // `copy`: the invite goes to the clipboard; else it is sent by mail where the desktop can.
    Q_INVOKABLE void invite(qint64 id, bool copy);
    Q_INVOKABLE void dismiss(qint64 id);
    Q_INVOKABLE void loadSetting();
    Q_INVOKABLE void setEnabled(bool enabled);
    void invalidate();

    QCoro::Task<bool> runRefresh();
    QCoro::Task<bool> runLoadSetting();
    QCoro::Task<bool> runSetEnabled(bool enabled);
    QCoro::Task<void> runRefreshBadge();

Q_SIGNALS:
    void itemsChanged();
    void settingChanged();
    void badgeChanged();
    void notice(const QString& text);
    // Saving the switch failed: the screen says so in an alert.
    void saveFailed(const QString& text);

private:
    std::optional<qint64> seenId() const;
    void changeItems();
    void report(QLatin1String event, const QJsonObject& properties);

    FriendSuggestionsDeps m_deps;
    QList<core::FriendRecommendationItem> m_items;
    bool m_loaded = false;
    std::optional<qint64> m_latestId;
    // The seen id as last stored (or meant to be, when storage fails): read once.
    mutable std::optional<std::optional<qint64>> m_seenId;
    Setting m_setting = Setting::Unknown;
    bool m_saving = false;
    bool m_savingShown = false;
    std::unique_ptr<core::Timer> m_savingDelay;
};

} // namespace kiwa::social

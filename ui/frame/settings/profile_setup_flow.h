#pragma once

#include "avatar_choice.h"
#include "nickname_check.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kiwa::core {
class Analytics;
class Navigator;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::frame::settings {

inline constexpr qint64 PROFILE_SHUFFLE_LOCK_MS = 1150;
inline constexpr qint64 PROFILE_HOST_EXPRESSION_MS = 1200;

inline constexpr QLatin1String PROFILE_SOURCE_NEW_USER{"new_user"};
inline constexpr QLatin1String PROFILE_SOURCE_RETURNING_USER{"returning_user"};
inline constexpr QLatin1String PROFILE_SOURCE_ME_EDIT{"me_edit"};

// The profile setup ("/onboarding/profile"): a name and a look before the first island.
//
// The source ("new_user", "returning_user", "me_edit") is decided from the profile and the group
// count when the screen starts; a returning user first sees the welcome-back page. The avatar keeps
// a costume, shows an http(s) photo, or starts as a random preset outfit; Shuffle draws another one,
// drops the photo and then rests for 1150 ms. Submitting saves the trimmed name (and the costume
// unless a photo is in use); success replaces the screen with the home and, without groups, opens
// adding friends as a landing; a failure upsets the host octopus for 1200 ms.
class ProfileSetupFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(bool avatarIsPhoto READ avatarIsPhoto NOTIFY changed)
    Q_PROPERTY(QString avatarTint READ avatarTint NOTIFY changed)
    Q_PROPERTY(bool shuffleEnabled READ shuffleEnabled NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool rejected READ rejected NOTIFY changed)
    // The i18n key of the line under the field, or empty.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    // The i18n key of what the host octopus says.
    Q_PROPERTY(QString hostLineKey READ hostLineKey NOTIFY changed)
    // "happy", or "upset" for a while after a failed submit.
    Q_PROPERTY(QString hostExpression READ hostExpression NOTIFY changed)
    // Islands of the user with a group chat. An input until the shared group list feeds it.
    Q_PROPERTY(int groupCount READ groupCount WRITE setGroupCount NOTIFY changed)
public:
    // The welcome-back page of a returning user, or the name-and-costume form.
    enum class Page { Welcome, Form };
    Q_ENUM(Page)
    // `analytics` may be null; `navigator` outlives the flow.
    ProfileSetupFlow(core::ProfileStore& profile, core::Clock& clock, core::Analytics* analytics,
                     core::Navigator& navigator, NicknameChecker checker,
                     RandomIndex random = systemRandomIndex(), QObject* parent = nullptr);

    QString source() const { return m_source; }
    Page page() const { return m_page; }
    bool ready() const { return m_ready; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString& nickname);
    QString avatar() const { return m_avatar; }
    bool avatarIsPhoto() const { return m_photo; }
    QString avatarTint() const { return placeholderTint(m_avatar); }
    bool shuffleEnabled() const { return !m_shuffleLock.isActive() && !m_submitting; }
    bool submitting() const { return m_submitting; }
    bool rejected() const { return m_check.rejected(); }
    QString errorKey() const;
    QString hostLineKey() const;
    QString hostExpression() const {
        return m_hostUpset.isActive() ? QStringLiteral("upset") : QStringLiteral("happy");
    }
    int groupCount() const { return m_groupCount; }
    void setGroupCount(int count);

    // The screen opened: loads the profile if needed, then sets up the page, name and avatar.
    Q_INVOKABLE void start();
    // Leaves the welcome-back page.
    Q_INVOKABLE void continueFromWelcome();
    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runStart(quint64 run);
    QCoro::Task<void> runSubmit(QString nickname, quint64 run);
    void applyProfile();
    void track(const QString& event, const QJsonObject& props);

    core::ProfileStore& m_profile;
    core::Analytics* m_analytics;
    core::Navigator& m_navigator;
    RandomIndex m_random;
    NicknameCheck m_check;
    core::Timer m_shuffleLock;
    core::Timer m_hostUpset;
    quint64 m_run = 0;
    QString m_source = QString(PROFILE_SOURCE_NEW_USER);
    Page m_page = Page::Form;
    QString m_nickname;
    QString m_avatar;
    bool m_photo = false;
    bool m_ready = false;
    bool m_submitting = false;
    QString m_error; // an i18n key shown until the name changes
    int m_groupCount = 0;
};

} // namespace kiwa::frame::settings

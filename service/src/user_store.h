#pragma once
// Accounts: sign-in identities, profiles, notification settings, deactivation.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kiwa::service {

class Clock;
class Database;

class UserStore {
public:
    UserStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

    // The active user signed in with `loginKey` ("phone:+86:13800138000", "email:a@b.c"); created when new.
    QString findOrCreate(const QString& loginKey, bool* created = nullptr);
    // Creates a user with fixed numbers (demo world).
    void createWithNumber(const QString& userNo, const QString& kiwaNo, const QString& loginKey,
                          const QString& nickname, const QString& avatar);
    // Gives every user whose Kiwa number is not six digits (databases made before numbers were) a new one.
    void renumberOldKiwaNumbers();
    bool exists(const QString& userNo) const;

    QJsonObject profile(const QString& userNo) const;
    QString nickname(const QString& userNo) const;
    QString avatar(const QString& userNo) const;
    void updateProfile(const QString& userNo, const std::optional<QString>& nickname, const std::optional<QString>& avatar);

    QJsonObject notificationSettings(const QString& userNo) const;
    void updateNotificationSettings(const QString& userNo, const QJsonObject& changes);

    void deactivate(const QString& userNo);

private:
    QString nextUserNo();
    QString newKiwaNo();

    Database& db_;
    const Clock& clock_;
};

}  // namespace kiwa::service

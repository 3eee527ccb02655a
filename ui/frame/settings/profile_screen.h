#pragma once

#include "nickname_editor.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kiwa::core {
class AvatarPhotoPicker;
class Navigator;
class ProfileStore;
class UploadApi;
} // namespace kiwa::core

namespace kiwa::components {
class AlertStore;
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame::settings {

// Copies the Kiwa number to the clipboard and says so; nothing happens without a number.
void copyKiwaNo(const QString& kiwaNo, components::ToastStore& toast);

// The profile screen: avatar (with the photo change), nickname editor, Kiwa number, the My QR entry
// (which first asks a user who never confirmed a default name whether to keep it) and the ways to
// the account, notification and desktop screens.
class ProfileScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(bool hasNickname READ hasNickname NOTIFY changed)
    Q_PROPERTY(QString kiwaNo READ kiwaNo NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(bool avatarIsPhoto READ avatarIsPhoto NOTIFY changed)
    Q_PROPERTY(QString avatarTint READ avatarTint NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(QObject* editor READ editor CONSTANT)
public:
    ProfileScreen(core::ProfileStore& profile, NicknameEditor& editor, core::AvatarPhotoPicker& picker,
                  core::UploadApi& upload, components::ToastStore& toast, components::AlertStore& alerts,
                  core::Navigator& navigator, QObject* parent = nullptr);

    QString nickname() const;
    bool hasNickname() const { return !nickname().isEmpty(); }
    QString kiwaNo() const;
    QString avatar() const;
    bool avatarIsPhoto() const;
    QString avatarTint() const;
    bool uploading() const { return m_uploading; }
    bool loadFailed() const;
    QObject* editor() const { return &m_editor; }

    // The screen opened (or Retry): loads the profile when it is not there.
    Q_INVOKABLE void refresh();
    // "album" or "camera".
    Q_INVOKABLE void pickPhoto(const QString& source);
    Q_INVOKABLE void openMyQr();
    // The costume editor for the profile picture, starting from the current costume.
    Q_INVOKABLE void openCostumeEditor();
    Q_INVOKABLE void copyKiwaNo();
    Q_INVOKABLE void openAccountSecurity();
    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void openDesktopStatus();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runPick(QString source);
    QCoro::Task<void> keepNicknameAndOpenQr();

    core::ProfileStore& m_profile;
    NicknameEditor& m_editor;
    core::AvatarPhotoPicker& m_picker;
    core::UploadApi& m_upload;
    components::ToastStore& m_toast;
    components::AlertStore& m_alerts;
    core::Navigator& m_navigator;
    bool m_uploading = false;
    bool m_confirming = false;
};

} // namespace kiwa::frame::settings

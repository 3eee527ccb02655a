#pragma once

#include "profile/avatar_photo.h"

namespace kiwa::frame::settings {

// Picture picking on the desktop: the album is a file dialog over the user's pictures. There is no
// camera capture here, so a camera pick fails as "pick-failed" (the screens don't offer it).
class DesktopAvatarPhotoPicker final : public core::AvatarPhotoPicker {
public:
    QCoro::Task<core::AvatarPick> pick(QString source) override;
};

// The pick result for a chosen file path (empty = the dialog was closed).
core::AvatarPick avatarPickForFile(const QString& path);

} // namespace kiwa::frame::settings

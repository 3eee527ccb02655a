/*
 * Implements avatar photo picking on the desktop. pick() shows a file dialog for the album source
 * and hands the chosen path to avatarPickForFile, which turns it into a Canceled, Failed or Picked
 * result.
 */
#include "desktop_avatar_picker.h"

#include "i18n.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

core::AvatarPick avatarPickForFile(const QString& path) {
    core::AvatarPick pick;
    if (path.isEmpty()) {
        pick.status = core::AvatarPick::Status::Canceled;
        return pick;
    }
    const QFileInfo info(path);
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    // QMimeDatabase judges the type, not the dialog's filter, so a typed-in name of a non-image
    // file still fails.
    if (!info.isReadable() || !mime.startsWith(u"image/"_s)) {
        pick.status = core::AvatarPick::Status::Failed;
        pick.message = u"not a readable picture: "_s + info.fileName();
        return pick;
    }
    pick.status = core::AvatarPick::Status::Picked;
    // The file is passed on as a file: URL of its absolute path.
    pick.fileUri = QUrl::fromLocalFile(info.absoluteFilePath()).toString();
    pick.fileName = info.fileName();
    pick.mimeType = mime;
    return pick;
}

QCoro::Task<core::AvatarPick> DesktopAvatarPhotoPicker::pick(QString source) {
    if (source != core::AVATAR_SOURCE_ALBUM) {
        core::AvatarPick none;
        none.status = core::AvatarPick::Status::Failed;
        none.message = u"no camera capture on the desktop"_s;
        co_return none;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The dialog has no parent and starts in the user's pictures folder. Closing it returns an
    // empty path, which becomes Canceled.
    const QString path = QFileDialog::getOpenFileName(nullptr, components::t(u"profile.avatar.album"_s), pictures,
                                                      u"Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s);
    co_return avatarPickForFile(path);
}

} // namespace kiwa::frame::settings

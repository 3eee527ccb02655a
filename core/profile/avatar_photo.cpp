/*
 * Runs the avatar change as one coroutine. It awaits the picker, uploads the picked file as a
 * square image in the avatar scene, then saves the returned object key into the profile. Each
 * place where the flow stops maps to one outcome text, along with the error behind it where there
 * is one.
 */
#include "avatar_photo.h"

#include "im/upload_api.h"
#include "profile_store.h"

#include <QPointer>

namespace kiwa::core {

namespace {

AvatarSaveResult outcome(QLatin1String text, std::optional<Error> error = std::nullopt) {
    return AvatarSaveResult{QString(text), std::move(error)};
}

UploadImageRequest avatarUploadRequest(const AvatarPick& picked) {
    UploadImageRequest request;
    request.scene = QString(AVATAR_UPLOAD_SCENE);
    request.fileUri = picked.fileUri;
    request.fileName = picked.fileName;
    request.mimeType = picked.mimeType;
    request.aspectRatioRange = AVATAR_SQUARE_RANGE;
    return request;
}

} // namespace

QCoro::Task<AvatarSaveResult> pickAndSaveAvatarPhoto(QString source, AvatarPhotoPicker& picker,
                                                     UploadApi& upload, ProfileStore& profile) {
    // A QPointer tracks the store, which may be destroyed while the pick and the upload are
    // awaited; it is checked before the save.
    const QPointer<ProfileStore> store(&profile);
    auto pickTask = picker.pick(source);
    const AvatarPick picked = co_await pickTask;
    switch (picked.status) {
    case AvatarPick::Status::Canceled:
        co_return outcome(AVATAR_OUTCOME_CANCELED);
    case AvatarPick::Status::PermissionDenied:
        co_return outcome(AVATAR_OUTCOME_PERMISSION_DENIED);
    case AvatarPick::Status::Failed:
        co_return outcome(AVATAR_OUTCOME_PICK_FAILED, Error::validation(picked.message));
    case AvatarPick::Status::Picked:
        break;
    }
    // A picker that reports Picked but gives a blank URI is treated as a failed pick.
    if (picked.fileUri.trimmed().isEmpty())
        co_return outcome(AVATAR_OUTCOME_PICK_FAILED,
                          Error::validation(QStringLiteral("no file was picked")));

    auto uploadTask = upload.uploadImageFile(avatarUploadRequest(picked));
    const Result<UploadResult> uploaded = co_await uploadTask;
    if (!uploaded.ok())
        co_return outcome(AVATAR_OUTCOME_UPLOAD_FAILED, uploaded.error());
    // The store is checked only after the upload, because it can vanish during either await.
    if (!store)
        co_return outcome(AVATAR_OUTCOME_SAVE_FAILED,
                          Error::network(QStringLiteral("profile store is gone")));

    MeProfileUpdate change;
    change.avatar = uploaded->objectKey;
    auto saveTask = store->update(std::move(change));
    const Result<MeProfile> saved = co_await saveTask;
    if (saved.ok())
        co_return outcome(AVATAR_OUTCOME_SAVED);
    const Error& error = saved.error();
    // An API 400 is reported as rejected. Every other save error is reported as save-failed.
    if (error.isApiResponseError() && *error.code == 400)
        co_return outcome(AVATAR_OUTCOME_REJECTED, error);
    co_return outcome(AVATAR_OUTCOME_SAVE_FAILED, error);
}

} // namespace kiwa::core

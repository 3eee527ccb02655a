#pragma once

// Changing the profile photo: pick one picture, upload it square as the user's avatar, save its object
// key into the profile. Picking is the interface layer's (a file dialog on the desktop) behind
// AvatarPhotoPicker.

#include "result.h"

#include <QCoro/QCoroTask>
#include <QLatin1String>
#include <QString>
#include <optional>
#include <utility>

namespace kiwa::core {

class ProfileStore;
class UploadApi;

inline constexpr QLatin1String AVATAR_UPLOAD_SCENE{"user_avatar"};
inline constexpr std::pair<double, double> AVATAR_SQUARE_RANGE{1.0, 1.0}; // width / height, min and max

inline constexpr QLatin1String AVATAR_SOURCE_ALBUM{"album"};
inline constexpr QLatin1String AVATAR_SOURCE_CAMERA{"camera"};

inline constexpr QLatin1String AVATAR_OUTCOME_SAVED{"saved"};
inline constexpr QLatin1String AVATAR_OUTCOME_CANCELED{"canceled"};
inline constexpr QLatin1String AVATAR_OUTCOME_PERMISSION_DENIED{"permission-denied"};
inline constexpr QLatin1String AVATAR_OUTCOME_PICK_FAILED{"pick-failed"};
inline constexpr QLatin1String AVATAR_OUTCOME_UPLOAD_FAILED{"upload-failed"};
inline constexpr QLatin1String AVATAR_OUTCOME_REJECTED{"rejected"};
inline constexpr QLatin1String AVATAR_OUTCOME_SAVE_FAILED{"save-failed"};

struct AvatarPick {
    enum class Status { Picked, Canceled, PermissionDenied, Failed };
    Status status = Status::Canceled;
    QString fileUri; // a local path or a file: URL, when picked
    QString fileName;
    QString mimeType;
    QString message; // why picking failed, for the log
};

class AvatarPhotoPicker {
public:
    virtual ~AvatarPhotoPicker() = default;
    // `source` is AVATAR_SOURCE_ALBUM or AVATAR_SOURCE_CAMERA.
    virtual QCoro::Task<AvatarPick> pick(QString source) = 0;
};

struct AvatarSaveResult {
    QString outcome;            // one of the AVATAR_OUTCOME_* texts
    std::optional<Error> error; // the failure behind upload-failed, rejected and save-failed
};

// The picker, the upload service and the store must outlive the call.
QCoro::Task<AvatarSaveResult> pickAndSaveAvatarPhoto(QString source, AvatarPhotoPicker& picker,
                                                     UploadApi& upload, ProfileStore& profile);

} // namespace kiwa::core

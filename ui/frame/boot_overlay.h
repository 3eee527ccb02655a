#pragma once

#include <QString>

namespace kiwa::frame {

inline constexpr QLatin1String BOOT_OVERLAY_NONE{"none"};
inline constexpr QLatin1String BOOT_OVERLAY_SPINNER{"spinner"};
inline constexpr QLatin1String BOOT_OVERLAY_ERROR{"error"};

// What covers the screen stack until the first list data exists: the retry panel when a signed-in
// user's group list failed, a spinner while the session or the group count is still unknown.
QString resolveBootOverlay(const QString& sessionStatus, bool groupListFailed, bool groupCountKnown);

} // namespace kiwa::frame

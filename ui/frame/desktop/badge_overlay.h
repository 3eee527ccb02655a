#pragma once

// The unread badge a tray desktop lays over the main window's taskbar button: a red disc with the
// total in white.

#include <QImage>
#include <QString>

namespace kiwa::frame {

inline constexpr int BADGE_OVERLAY_SIZE = 32;
inline constexpr QRgb BADGE_OVERLAY_COLOUR = 0xFFFA5151;

// 14 px for labels of three or more characters ("99+"), 18 px otherwise, so the label fits the disc.
int badgeLabelPixelSize(const QString& label);

// The overlay for `total`; a null image (which clears the overlay) when there is nothing unread.
QImage renderBadgeOverlay(qint64 total);

} // namespace kiwa::frame

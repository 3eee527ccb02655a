#pragma once

// Nickname weight and the profile rules the route guard and the profile screens share. The weight
// counts Unicode code points (a surrogate pair is one character): up to U+007F weighs 1, anything
// else 2, so a nickname holds 32 ASCII letters or 16 Chinese characters.

#include "records.h"

#include <QString>
#include <optional>

namespace kiwa::core {

inline constexpr int NICKNAME_MAX_CHARS = 32;

// The weight of `text` (no trimming).
int nicknameLength(const QString& text);
// The longest prefix of whole characters whose weight stays within `limit`.
QString clampNickname(const QString& text, int limit = NICKNAME_MAX_CHARS);
// One of the names the service hands out ("搭子", "宝贝", "家长", "孩子", "用户", "buddy", "little one"),
// compared trimmed and lower-cased.
bool isDefaultNickname(const std::optional<QString>& nickname);
// A profile exists and its nickname is absent or blank.
bool needsProfileSetup(const std::optional<MeProfile>& profile);
// A profile exists, its nickname was never confirmed and is one of the default names.
bool needsNicknameConfirmation(const std::optional<MeProfile>& profile);

} // namespace kiwa::core

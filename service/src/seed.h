#pragma once
// The demo world of `--seed demo`: a signed-in-able demo user with three islands, partners and a few
// hundred messages of history (some unread, an image, a voice message, a quote, a sticker, a card).

namespace kiwa::service {

struct Services;

inline constexpr const char* kDemoPhone = "13800138000";
inline constexpr const char* kDemoAreaCode = "86";

// Seeds once per database (a marker in meta); later starts leave the world as it was.
void seedDemoWorld(Services& s);

}  // namespace kiwa::service

/*
 * Names each screen of the interface as a compile-time Latin-1 path, so code refers to a route by
 * constant instead of by a literal string. The constants are grouped by area: sign-in, the home
 * tabs, chats and their settings, friends and invitations, space features, wallet, feedback, a web
 * view, settings pages and debug screens. Routes without a bracketed segment take no path
 * parameter, and several routes share a parameter name such as conversationId or spaceNo.
 */
#pragma once

// Every route of the interface by name. Controllers ask a Navigator for these; the frame's route
// table lists each of them once, with the parameters it reads, how it is presented and the screen
// registered for it. A "[name]" segment is filled from the request's parameter of that name.

#include <QLatin1String>

namespace kiwa::core {

// A fixed path with no parameter segment.
inline constexpr QLatin1String ROUTE_LOGIN{"/login"};

// The four tabs of the home.
inline constexpr QLatin1String ROUTE_HOME{"/"};
inline constexpr QLatin1String ROUTE_SPACE{"/space"};
inline constexpr QLatin1String ROUTE_MISSIONS{"/missions"};
inline constexpr QLatin1String ROUTE_ME{"/me"};

// The group and direct-message chats differ only in their second segment and read the same
// conversationId parameter.
inline constexpr QLatin1String ROUTE_GROUP_CHAT{"/chat/group/[conversationId]"};
inline constexpr QLatin1String ROUTE_DM_CHAT{"/chat/dm/[conversationId]"};
inline constexpr QLatin1String ROUTE_CHAT_SEARCH{"/chat-search/[conversationId]"};
// Group and DM settings mirror the two chat routes under shorter prefixes, again keyed by
// conversationId.
inline constexpr QLatin1String ROUTE_GROUP_SETTINGS{"/group/[conversationId]"};
inline constexpr QLatin1String ROUTE_DM_SETTINGS{"/dm/[conversationId]"};
// Archive and gifts both take spaceNo instead of a conversationId.
inline constexpr QLatin1String ROUTE_ARCHIVE{"/archive/[spaceNo]"};

inline constexpr QLatin1String ROUTE_ADD_FRIENDS{"/add-friends"};
inline constexpr QLatin1String ROUTE_FRIEND_LINK{"/f/[token]"};
inline constexpr QLatin1String ROUTE_INVITE{"/invite/[code]"};
// Carries the same code parameter as ROUTE_INVITE under an extra "app" prefix.
inline constexpr QLatin1String ROUTE_APP_INVITE{"/app/invite/[code]"};
inline constexpr QLatin1String ROUTE_MY_QR{"/my-qr"};
inline constexpr QLatin1String ROUTE_SCAN{"/scan"};
inline constexpr QLatin1String ROUTE_FRIEND_PROFILE{"/friend-profile"};
inline constexpr QLatin1String ROUTE_ONBOARDING_PROFILE{"/onboarding/profile"};

inline constexpr QLatin1String ROUTE_COSTUME{"/costume"};
// A literal child of ROUTE_SPACE, not a parameter.
inline constexpr QLatin1String ROUTE_SPACE_EDITOR{"/space/editor"};
inline constexpr QLatin1String ROUTE_GIFTS{"/gifts/[spaceNo]"};
inline constexpr QLatin1String ROUTE_DIVINATION{"/divination"};
inline constexpr QLatin1String ROUTE_DIVINATION_QIAN{"/divination/qian"};
inline constexpr QLatin1String ROUTE_DIVINATION_TAROT{"/divination/tarot"};
inline constexpr QLatin1String ROUTE_NBTI{"/nbti"};
inline constexpr QLatin1String ROUTE_REMINDERS{"/reminders/[conversationId]"};
inline constexpr QLatin1String ROUTE_NOTEBOOK{"/notebook/[conversationId]"};
// Extends ROUTE_NOTEBOOK with a literal "note" segment after the same conversationId placeholder.
inline constexpr QLatin1String ROUTE_NOTEBOOK_NOTE{"/notebook/[conversationId]/note"};

inline constexpr QLatin1String ROUTE_WALLET{"/wallet"};
inline constexpr QLatin1String ROUTE_WALLET_RECHARGE{"/wallet/recharge"};
inline constexpr QLatin1String ROUTE_WALLET_RECHARGE_RECORDS{"/wallet/recharge/records"};

inline constexpr QLatin1String ROUTE_FEEDBACK{"/feedback"};
inline constexpr QLatin1String ROUTE_FEEDBACK_NEW{"/feedback/new"};
// The path "/feedback/new" also has this pattern's shape, with "new" in the threadId place.
inline constexpr QLatin1String ROUTE_FEEDBACK_THREAD{"/feedback/[threadId]"};

inline constexpr QLatin1String ROUTE_LINK_WEBVIEW{"/link-webview"};

inline constexpr QLatin1String ROUTE_SETTINGS_PROFILE{"/settings/profile"};
inline constexpr QLatin1String ROUTE_SETTINGS_ACCOUNT_SECURITY{"/settings/account-security"};
inline constexpr QLatin1String ROUTE_SETTINGS_NOTIFICATIONS{"/settings/notifications"};
inline constexpr QLatin1String ROUTE_SETTINGS_DESKTOP_LOGIN{"/settings/desktop-login"};
inline constexpr QLatin1String ROUTE_SETTINGS_APPEARANCE{"/settings/appearance"};
inline constexpr QLatin1String ROUTE_SETTINGS_ABOUT{"/settings/about"};
inline constexpr QLatin1String ROUTE_SETTINGS_HOME_SKIN{"/settings/home-skin"};
inline constexpr QLatin1String ROUTE_SETTINGS_FRIEND_RECOMMEND{"/settings/friend-recommend"};
inline constexpr QLatin1String ROUTE_SETTINGS_TEEN_MODE{"/settings/teen-mode"};

inline constexpr QLatin1String ROUTE_DEBUG{"/debug"};
// A literal child of ROUTE_DEBUG.
inline constexpr QLatin1String ROUTE_DEBUG_RECHARGE{"/debug/recharge"};

} // namespace kiwa::core

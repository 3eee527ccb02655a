#pragma once

// Where a user must be, decided from the session, the profile and the number of islands. The
// decisions are plain functions over a snapshot, so every rule is checked without a window; the
// ProtectedRoute object feeds them and performs what they return.

#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::frame::navigation {

// "loading" → none; "anon" → none inside the sign-in group, else "/login"; "authed" → "/" inside
// the sign-in group, else none.
std::optional<QString> resolveAuthRedirect(const QString& status, bool inSignInGroup);

// Without a session "/login"; else "/onboarding/profile" while the profile needs setup, "/" with at
// least one island, "/add-friends" without.
QString resolveLaunchRoute(bool hasSession, int groupCount, bool profileNeedsSetup);

// What the guard does to the stack.
struct GuardAction {
    enum class Kind {
        None,
        DismissTo,    // unwind to `href` (the whole stack becomes `href` when it is not in it)
        Replace,      // replace the top with `href`
        ResetAndPush, // the stack becomes `href`, then `pushHref` above it
    };
    Kind kind = Kind::None;
    QString href;
    QString pushHref;
    bool operator==(const GuardAction&) const = default;
};

struct GuardSnapshot {
    QString status;                        // "loading", "authed" or "anon"
    QStringList segments;                  // of the route on top
    QString pathname;                      // of the route on top
    std::optional<int> groupCount;         // unknown until the group list loaded
    std::optional<bool> profileNeedsSetup; // unknown until the profile loaded
    bool landing = false;                  // the add-friends landing happened in this sign-in
};

struct GuardDecision {
    GuardAction action;
    bool landing = false;                // the flag after this decision
    std::optional<QString> launchTarget; // resolveLaunchRoute's answer when it was reached
};

GuardDecision decideProtectedRoute(const GuardSnapshot& snapshot);

// The friend share link screen ("/f/[token]") deciding where it leads.
struct ShareLinkSnapshot {
    QString status;
    std::optional<int> groupCount;
    std::optional<bool> profileNeedsSetup;
    QString token; // the path parameter
    std::optional<QString> share;
    QStringList patternsBelow; // route patterns under the link, nearest first
    int hit = 0;               // the counter value for this use
};

struct ShareLinkDecision {
    bool wait = false;                   // nothing known yet: evaluate again later
    std::optional<QString> presentToken; // hand to the friend store (profile setup pending)
    QString share;
    GuardAction action;
    bool usedHit = false; // the counter was spent
};

ShareLinkDecision resolveFriendShareLink(const ShareLinkSnapshot& snapshot);

} // namespace kiwa::frame::navigation

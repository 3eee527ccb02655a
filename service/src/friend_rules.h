#pragma once
// The pure rules of adding friends: what a typed search input is, the share-token and attribution
// formats, and the per-user call budget that keeps people from trawling the directory.

#include <QHash>
#include <QString>
#include <algorithm>
#include <deque>
#include <optional>

namespace kiwa::service {

// Share tokens avoid the characters people misread when they copy one by hand (0/O, 1/I/l).
inline constexpr char kShareTokenAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz";
inline constexpr int kShareTokenLength = 20;

struct FriendInput {
    enum class Kind {
        KiwaNo,     // six digits
        KiwaNoHint, // digits, but not six of them: a mistyped number
        Phone,      // a mainland mobile number, with or without +86
        Invalid,
    };
    Kind kind = Kind::Invalid;
    QString value; // the six digits, or the eleven digits of the phone number
};

// Spaces and hyphens inside the input are ignored, so "138 0013-8000" is a phone number.
FriendInput classifyFriendInput(const QString& raw);

// A fresh 20-character token from the system's cryptographic source.
QString newShareToken();
// 16 to 32 characters of the alphabet: the form every share token has, whoever issued it.
bool isShareToken(const QString& text);
// Where an invite was shared from: 1 to 64 letters, digits, ".", "_" or "-".
bool isShareAttribution(const QString& text);

// Allows `limit` calls per key in any sliding window of `windowMs`.
class RateLimiter {
public:
    RateLimiter(int limit, qint64 windowMs)
        : limit_(std::max(1, limit))
        , windowMs_(windowMs) {}

    // Counts a call by `key` at `nowMs`. When the window is already full the call is not counted and
    // the whole seconds until a place frees up are returned.
    std::optional<int> take(const QString& key, qint64 nowMs);

private:
    int limit_;
    qint64 windowMs_;
    QHash<QString, std::deque<qint64>> calls_;
};

} // namespace kiwa::service

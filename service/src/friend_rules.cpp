/*
 * Implements the friend-adding rules that need no database. It classifies typed input after
 * stripping spaces and hyphens, generates and checks share tokens and attributions, and runs a
 * sliding-window limiter that keeps a queue of call times per key.
 */
#include "friend_rules.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

namespace kiwa::service {

using namespace Qt::StringLiterals;

namespace {

bool allAsciiDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isMainlandMobile(QStringView digits) {
    return digits.size() == 11 && digits.front() == u'1' && allAsciiDigits(digits);
}

bool inShareTokenAlphabet(QChar c) {
    return c.unicode() < 128 && std::strchr(kShareTokenAlphabet, char(c.unicode())) != nullptr;
}

} // namespace

// A +86 prefix commits the input to being a phone, so '+86' followed by six digits is Invalid. Six
// digits are tested before the phone rule. Any other all-digit string, such as 12345 or twelve
// digits, becomes KiwaNoHint.
FriendInput classifyFriendInput(const QString& raw) {
    QString compact = raw.trimmed();
    compact.remove(u' ').remove(u'-');
    if (compact.startsWith(u"+86"_s)) {
        const QString rest = compact.mid(3);
        return isMainlandMobile(rest) ? FriendInput{FriendInput::Kind::Phone, rest} : FriendInput{};
    }
    if (!allAsciiDigits(compact))
        return {};
    if (compact.size() == 6)
        return {FriendInput::Kind::KiwaNo, compact};
    if (isMainlandMobile(compact))
        return {FriendInput::Kind::Phone, compact};
    return {FriendInput::Kind::KiwaNoHint, compact};
}

// Each character is drawn uniformly from the alphabet by the system generator.
QString newShareToken() {
    const int alphabetSize = int(std::strlen(kShareTokenAlphabet));
    QString token;
    token.reserve(kShareTokenLength);
    auto* source = QRandomGenerator::system();
    for (int i = 0; i < kShareTokenLength; ++i)
        token += QLatin1Char(kShareTokenAlphabet[source->bounded(alphabetSize)]);
    return token;
}

bool isShareToken(const QString& text) {
    return text.size() >= 16 && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), inShareTokenAlphabet);
}

bool isShareAttribution(const QString& text) {
    const auto allowed = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'.' || c == u'_' || c == u'-';
    };
    return !text.isEmpty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), allowed);
}

// Drops call times at or before nowMs minus the window, then refuses if limit calls remain. The
// wait is rounded up to whole seconds, at least 1. Example: with a 60000 ms window, the oldest
// call at 10000 and now at 40500, the wait is 29500 ms, so 30 seconds.
std::optional<int> RateLimiter::take(const QString& key, qint64 nowMs) {
    std::deque<qint64>& calls = calls_[key];
    while (!calls.empty() && calls.front() <= nowMs - windowMs_)
        calls.pop_front();
    if (int(calls.size()) >= limit_) {
        const qint64 waitMs = calls.front() + windowMs_ - nowMs;
        return std::max(1, int((waitMs + 999) / 1000));
    }
    calls.push_back(nowMs);
    return std::nullopt;
}

} // namespace kiwa::service

// The friend rules: share tokens out of links and pasted texts, the merged request rows, the unseen
// badge and the texts of the service's failures.

#include "social/friend_rules.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::social;
using namespace Qt::StringLiterals;

namespace {

// Each rejected case below changes this token in one way, so each tests a single rule.
const QString TOKEN = u"Ab3dEfGhJk5mNpQrSt7u"_s; // 20 characters of the alphabet

// Only the id, status and creation time matter to the rules under test. userNo is "u" plus the id,
// e.g. "u4".
core::FriendInboxItem request(qint64 id, const QString& status, const QString& createdAt) {
    core::FriendInboxItem item;
    item.requestId = double(id);
    item.status = status;
    item.createdAt = createdAt;
    item.card.userNo = u"u%1"_s.arg(id);
    return item;
}

} // namespace

// A token is found bare, after trimming whitespace, or after an "f/" path segment anywhere in a
// text, followed by a query or a space. It is rejected when the run is longer, shorter or doubled,
// when it contains "l" or "O", when the segment is "xf/", or when the text is empty.
TEST(FriendRules, ShareTokensAreFoundInLinksAndPastedTexts) {
    const struct {
        QString text;
        std::optional<QString> token;
    } cases[] = {
        {TOKEN, TOKEN},
        {u"  "_s + TOKEN + u"\n"_s, TOKEN},
        {u"https://kiwa.example/app/f/"_s + TOKEN, TOKEN},
        {u"Come to my island! https://kiwa.example/f/"_s + TOKEN + u"?share=hc see you"_s, TOKEN},
        {u"f/"_s + TOKEN, TOKEN},
        {u"https://kiwa.example/f/"_s + TOKEN + u"0"_s, std::nullopt},    // runs on into a "0"
        {u"https://kiwa.example/f/Ab3dEfGhJk5mNpQrSl7u"_s, std::nullopt}, // an "l" inside
        {u"https://kiwa.example/xf/"_s + TOKEN, std::nullopt},            // not a path segment
        {u"https://kiwa.example/f/Ab3dEfGh"_s, std::nullopt},             // too short
        {u"https://kiwa.example/f/"_s + TOKEN.repeated(2), std::nullopt}, // too long
        {u"Ab3dEfGhJk5mNpQrSt7O"_s, std::nullopt},                        // an "O"
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseShareToken(c.text), c.token) << c.text.toStdString();
}

TEST(FriendRules, RequestRowsMergeNewestFirstAndTheBadgeCountsUnseenPendingOnes) {
    const QList<core::FriendInboxItem> incoming{
        request(4, u"PENDING"_s, u"2026-12-01T10:00:00.000Z"_s),
        request(7, u"PENDING"_s, u"2026-12-03T10:00:00.000Z"_s),
        request(2, u"ACCEPTED"_s, u"2026-11-20T10:00:00.000Z"_s),
    };
    const QList<core::FriendInboxItem> outgoing{request(5, u"PENDING"_s, u"2026-12-02T10:00:00.000Z"_s)};
    // Merged by creation time, newest first: 7 (Dec 3), outgoing 5 (Dec 2), 4 (Dec 1), 2 (Nov 20).
    // Accepted requests stay in the list.
    const QList<RequestRow> rows = mergeRequestRows(incoming, outgoing);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].item.requestId, 7);
    EXPECT_EQ(rows[1].item.requestId, 5);
    EXPECT_TRUE(rows[1].outgoing);
    EXPECT_EQ(rows[2].item.requestId, 4);
    EXPECT_EQ(rows[3].item.requestId, 2);

    // Only pending incoming requests count: 2 of them, the latest being 7. Seeing 4 still leaves 2
    // unseen, because a newer one arrived. The whole pending count is returned, not just the
    // requests newer than the seen one.
    const PendingSummary summary = summarizePending(incoming);
    EXPECT_EQ(summary.pending, 2);
    EXPECT_EQ(summary.latestPendingId, 7);
    EXPECT_EQ(unseenPendingCount(summary, std::nullopt), 2);
    EXPECT_EQ(unseenPendingCount(summary, 4), 2) << "a newer request came after the last look";
    EXPECT_EQ(unseenPendingCount(summary, 7), 0);
    EXPECT_EQ(unseenPendingCount(summarizePending({}), std::nullopt), 0);
}

TEST(FriendRules, FailuresReadAsTheirTexts) {
    const auto api = [](qint64 code, QJsonObject data = {}) {
        return core::Error::apiResponse(code, u"service says no"_s, data);
    };
    // 44001 takes retryAfterSeconds from the error data, or 30 without it. Codes 44002–44004 and
    // 44007 map to keys. Any other code has an empty key and keeps the service's message. A
    // network failure reads as common.loadFailed.
    EXPECT_EQ(mapFriendError(api(44001, {{u"retryAfterSeconds"_s, 12}})).retryAfterSeconds, 12);
    EXPECT_EQ(mapFriendError(api(44001)).retryAfterSeconds, 30) << "no hint: thirty seconds";
    EXPECT_EQ(mapFriendError(api(44001)).key, u"addFriends.rateLimited"_s);
    EXPECT_EQ(mapFriendError(api(44002)).key, u"addFriends.limitReached"_s);
    EXPECT_EQ(mapFriendError(api(44003)).key, u"addFriends.alreadyFriends"_s);
    EXPECT_EQ(mapFriendError(api(44004)).key, u"addFriends.reversePending"_s);
    EXPECT_EQ(mapFriendError(api(44007)).key, u"addFriends.tokenInvalid"_s);
    const FriendErrorText other = mapFriendError(api(44008));
    EXPECT_TRUE(other.key.isEmpty());
    EXPECT_EQ(other.message, u"service says no"_s);
    EXPECT_EQ(mapFriendError(core::Error::network(u"offline"_s)).key, u"common.loadFailed"_s);
}

TEST(FriendRules, ShareAttributionIsAddedToLinksAndReadBack) {
    const struct {
        QString link, form, expected;
    } joins[] = {
        {u"https://kiwa.example/f/"_s + TOKEN, u"hc"_s,
         u"https://kiwa.example/f/"_s + TOKEN + u"?share=hc"_s},
        {u"https://kiwa.example/f/x?a=1"_s, u"qs"_s, u"https://kiwa.example/f/x?a=1&share=qs"_s},
        {u"https://kiwa.example/f/x"_s, recoShareForm(share_form::RECO_COPY, 12),
         u"https://kiwa.example/f/x?share=rc.12"_s},
        {u"https://kiwa.example/f/x"_s, u"a b"_s, u"https://kiwa.example/f/x?share=a%20b"_s},
        {QString(), u"hc"_s, QString()},
        {u"https://kiwa.example/f/x"_s, QString(), u"https://kiwa.example/f/x"_s},
    };
    for (const auto& j : joins)
        EXPECT_EQ(appendShareAttribution(j.link, j.form), j.expected) << j.link.toStdString();

    // The share value is found anywhere in a text. It is rejected when it is empty, contains an
    // encoded space or is 65 characters long.
    const struct {
        QString text;
        std::optional<QString> share;
    } reads[] = {
        {u"https://kiwa.example/f/"_s + TOKEN + u"?share=qw"_s, u"qw"_s},
        {u"see https://kiwa.example/f/x?a=1&share=rc.12 now"_s, u"rc.12"_s},
        {u"https://kiwa.example/f/x?share="_s, std::nullopt},
        {u"https://kiwa.example/f/x?share=bad%20form"_s, std::nullopt},
        {u"https://kiwa.example/f/x?share="_s + QString(65, u'a'), std::nullopt},
        {u"https://kiwa.example/f/x"_s, std::nullopt},
    };
    for (const auto& r : reads)
        EXPECT_EQ(parseShareAttribution(r.text), r.share) << r.text.toStdString();
}

// A command that contains the link has the link swapped for the attributed one. A command without
// it gets the attributed link after a space. An empty command gives the attributed link alone.
TEST(FriendRules, TheInviteMessageCarriesTheAttributedLink) {
    const QString link = u"https://kiwa.example/f/"_s + TOKEN;
    const QString attributed = appendShareAttribution(link, u"hc"_s);
    EXPECT_EQ(inviteMessage(u"Join my island on Kiwa: "_s + link, link, attributed),
              u"Join my island on Kiwa: "_s + attributed);
    EXPECT_EQ(inviteMessage(u"Join my island on Kiwa"_s, link, attributed),
              u"Join my island on Kiwa "_s + attributed);
    EXPECT_EQ(inviteMessage(QString(), link, attributed), attributed);
}

TEST(FriendRules, ScannedCodesAreClassifiedAndTheFirstInviteIsPicked) {
    const QString own = u"Zz3dEfGhJk5mNpQrSt7u"_s;
    const QString friendLink = u"https://kiwa.example/f/"_s + TOKEN + u"?share=qc"_s;
    // The own token reads as Self, any other token as an invite and no token as Foreign. With the
    // own token not loaded (""), even the user's own code would read as an invite.
    EXPECT_EQ(classifyScanResult(friendLink, own), ScanKind::Token);
    EXPECT_EQ(classifyScanResult(u"https://kiwa.example/f/"_s + own, own), ScanKind::Self);
    EXPECT_EQ(classifyScanResult(u"https://other.example/pay?id=1"_s, own), ScanKind::Foreign);
    EXPECT_EQ(classifyScanResult(friendLink, QString()), ScanKind::Token); // own token not loaded yet

    // An invite is preferred over earlier codes. Without one, the first code is taken, and an
    // empty list gives "".
    EXPECT_EQ(pickScanCandidate({u"WIFI:S:home;;"_s, friendLink}, own), friendLink);
    EXPECT_EQ(pickScanCandidate({u"WIFI:S:home;;"_s, u"https://x.example"_s}, own), u"WIFI:S:home;;"_s);
    EXPECT_EQ(pickScanCandidate({}, own), QString());
}

TEST(FriendRules, SuggestionsListRecommendedFirstAndCountUnseenOnes) {
    auto reco = [](qint64 id, QLatin1String status) {
        core::FriendRecommendationItem item;
        item.id = double(id);
        item.status = status;
        item.personName = u"p%1"_s.arg(id);
        return item;
    };
    const QList<core::FriendRecommendationItem> items{
        reco(3, core::FRIEND_RECO_INVITING), reco(5, core::FRIEND_RECO_RECOMMENDED),
        reco(1, core::FRIEND_RECO_INVITING), reco(2, core::FRIEND_RECO_RECOMMENDED)};
    // Recommended items come before inviting ones, each keeping its input order: 5, 2, then 3, 1.
    const auto sorted = sortRecommendations(items);
    QList<qint64> ids;
    for (const auto& item : sorted)
        ids.append(qint64(item.id));
    EXPECT_EQ(ids, (QList<qint64>{5, 2, 3, 1}));

    // Only recommended items count. Having seen 2 leaves 5 unseen, having seen 5 leaves none, and
    // the switch off gives 0.
    EXPECT_EQ(unseenRecoCount(items, std::nullopt, true), 2);
    EXPECT_EQ(unseenRecoCount(items, 2, true), 1);
    EXPECT_EQ(unseenRecoCount(items, 5, true), 0);
    EXPECT_EQ(unseenRecoCount(items, std::nullopt, false), 0); // switched off
}

// The rules of "Contact us": growth of unread counts and the reply toast, the new-messages divider,
// the attachment limits, the media rules, time labels and previews, the client's description, and the
// records that refuse a malformed answer.

#include "core/feedback/feedback_records.h"
#include "social/feedback/feedback_rules.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::social;
using namespace Qt::StringLiterals;

namespace {

// Keys with their parameters, so a test sees which text and which values were chosen.
QString lookup(const QString& key, const QVariantMap& params) {
    QString out = key;
    for (auto it = params.begin(); it != params.end(); ++it)
        out += u" %1=%2"_s.arg(it.key(), it.value().toString());
    return out;
}

core::FeedbackThread thread(const QString& id, int unread) {
    core::FeedbackThread t;
    t.threadId = id;
    t.conversationId = u"c-"_s + id;
    t.status = u"OPEN"_s;
    t.unreadCount = unread;
    return t;
}

} // namespace

TEST(FeedbackRules, GrownThreadsMakeTheReplyToastUnlessTheOneThreadIsOnScreen) {
    const QList<core::FeedbackThread> before{thread(u"a"_s, 0), thread(u"b"_s, 2), thread(u"c"_s, 5)};
    // a +1, b +1, c read (down), d new with 1.
    const QList<core::FeedbackThread> after{thread(u"a"_s, 1), thread(u"b"_s, 3), thread(u"c"_s, 0),
                                            thread(u"d"_s, 1)};
    const QList<UnreadIncrease> grown = diffUnreadIncreases(before, after);
    EXPECT_EQ(grown, (QList<UnreadIncrease>{{u"a"_s, 1}, {u"b"_s, 1}, {u"d"_s, 1}}));

    const struct {
        const char* what;
        QList<UnreadIncrease> increases;
        QString onScreen;
        std::optional<QString> text;
        std::optional<QString> opens;
    } cases[] = {
        {"two threads +1 each: multi, opens the list",
         {{u"a"_s, 1}, {u"b"_s, 1}},
         {},
         u"feedback.toastReplyMulti count=2"_s,
         std::nullopt},
        {"one reply elsewhere: single, opens it",
         {{u"a"_s, 1}},
         u"b"_s,
         u"feedback.toastReplySingle"_s,
         u"a"_s},
        {"three replies to one thread", {{u"a"_s, 3}}, {}, u"feedback.toastReplyMulti count=3"_s, u"a"_s},
        {"the thread on screen: none", {{u"a"_s, 1}}, u"a"_s, std::nullopt, std::nullopt},
        {"two threads, one on screen: still told",
         {{u"a"_s, 1}, {u"b"_s, 2}},
         u"a"_s,
         u"feedback.toastReplyMulti count=3"_s,
         std::nullopt},
        {"nothing grew", {}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto toast = replyToastFor(c.increases, c.onScreen, lookup);
        ASSERT_EQ(toast.has_value(), c.text.has_value()) << c.what;
        if (!toast)
            continue;
        EXPECT_EQ(toast->text, *c.text) << c.what;
        EXPECT_EQ(toast->threadId, c.opens) << c.what;
    }
}

TEST(FeedbackRules, TheUnreadDividerGoesBeforeTheFirstMessageUnreadAtOpen) {
    const struct {
        int messages, unread, index;
    } cases[] = {
        {10, 3, 7},   // before the 8th
        {10, 12, -1}, // more unread than loaded: none
        {10, 0, -1},  {3, 3, 0}, {0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unreadDividerIndex(c.messages, c.unread), c.index) << c.messages << " " << c.unread;

    core::FeedbackMessage marker;
    marker.messageId = u"m3"_s;
    marker.payload = QJsonObject{{u"event"_s, u"feedback_closed"_s}};
    core::FeedbackMessage text;
    text.messageId = u"m1"_s;
    text.payload = QJsonObject{{u"event"_s, u"other"_s}};
    EXPECT_EQ(visibleMessages({text, marker}), QList<core::FeedbackMessage>{text});
}

TEST(FeedbackRules, PickedFilesAreCheckedInTurnAgainstTheRoomLeftAndTheSizeLimits) {
    const PickedFile image{u"a.png"_s, 1000, false};
    const PickedFile bigImage{u"big.png"_s, FEEDBACK_MAX_IMAGE_BYTES + 1, false};
    const PickedFile video{u"v.mp4"_s, 1000, true};
    const PickedFile bigVideo{u"big.mov"_s, FEEDBACK_MAX_VIDEO_BYTES + 1, true};
    const struct {
        const char* what;
        int images, videos;
        QList<PickedFile> picked;
        int accepted;
        QStringList errors;
    } cases[] = {
        {"2 images with 2 attached: one added", 2, 0, {image, image}, 1, {u"feedback.errorImageLimit"_s}},
        {"a second video", 0, 1, {video}, 0, {u"feedback.errorVideoLimit"_s}},
        {"a video too large", 0, 0, {bigVideo, image}, 1, {u"feedback.errorVideoTooLarge"_s}},
        {"an image too large does not stop the next",
         0,
         0,
         {bigImage, image, video},
         2,
         {u"feedback.errorImageTooLarge"_s}},
        {"exactly the limits", 0, 0, {image, image, image, video}, 4, {}},
        {"a file of exactly 5 MB", 0, 0, {{u"x.jpg"_s, FEEDBACK_MAX_IMAGE_BYTES, false}}, 1, {}},
    };
    for (const auto& c : cases) {
        const AttachmentPick pick = checkAttachmentPick(c.images, c.videos, c.picked);
        EXPECT_EQ(pick.accepted.size(), c.accepted) << c.what;
        EXPECT_EQ(pick.errorKeys, c.errors) << c.what;
    }
    EXPECT_TRUE(attachmentsFull(3, 1));
    EXPECT_FALSE(attachmentsFull(3, 0));
}

TEST(FeedbackRules, VideosAreKnownByTheirPathAndSignedAddressesShareACacheKey) {
    const struct {
        QString address;
        bool video;
    } kinds[] = {
        {u"https://cdn.example/clip.MOV?x=1"_s, true},
        {u"https://cdn.example/a.webm"_s, true},
        {u"/local/screen.3gp"_s, true},
        {u"https://cdn.example/pic.png?name=clip.mp4"_s, false},
        {u"https://cdn.example/clip.mp4.png"_s, false},
        {u"https://cdn.example/mp4"_s, false},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(isFeedbackVideo(k.address), k.video) << k.address.toStdString();

    const struct {
        QString address, key;
    } keys[] = {
        {u"https://s.example/a.png?X-Tos-Signature=1&X-Tos-Expires=2"_s, u"https://s.example/a.png"_s},
        {u"https://s.example/a.png?Expires=9&OSSAccessKeyId=k&Signature=s"_s, u"https://s.example/a.png"_s},
        {u"https://s.example/a.png?security-token=t"_s, u"https://s.example/a.png"_s},
        {u"https://s.example/a.png?x-amz-date=1"_s, u"https://s.example/a.png"_s},
        {u"https://s.example/a.png?w=200"_s, u"https://s.example/a.png?w=200"_s},
        {u"https://s.example/a.png"_s, u"https://s.example/a.png"_s},
    };
    for (const auto& k : keys)
        EXPECT_EQ(mediaCacheKey(k.address), k.key) << k.address.toStdString();
}

TEST(FeedbackRules, TimeLabelsAndPreviews) {
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30));
    const struct {
        QDateTime at;
        QString time, separator;
    } times[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(8, 5)), u"08:05"_s, u"feedback.dayToday"_s},
        {QDateTime(QDate(2026, 3, 11), QTime(1, 0)), u"01:00"_s, u"feedback.timeMonthDay day=11 month=3"_s},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), u"feedback.timeYesterday"_s,
         u"feedback.timeYesterday"_s},
        {QDateTime(QDate(2026, 1, 2), QTime(12, 0)), u"feedback.timeMonthDay day=2 month=1"_s,
         u"feedback.timeMonthDay day=2 month=1"_s},
    };
    for (const auto& t : times) {
        EXPECT_EQ(formatThreadTime(t.at, now, lookup), t.time) << t.at.toString().toStdString();
        EXPECT_EQ(formatDaySeparator(t.at, now, lookup), t.separator) << t.at.toString().toStdString();
    }
    EXPECT_TRUE(isSameCalendarDay(times[0].at, now));
    EXPECT_FALSE(isSameCalendarDay(times[2].at, now));

    core::FeedbackThread t = thread(u"a"_s, 0);
    EXPECT_EQ(formatThreadPreview(t, lookup), u"feedback.noPreview"_s);
    t.content = u"  My first words "_s;
    EXPECT_EQ(formatThreadPreview(t, lookup), u"My first words"_s);
    t.lastMessagePreview = u"[image]"_s;
    EXPECT_EQ(formatThreadPreview(t, lookup), u"conversations.previewImage"_s);
    t.lastMessagePreview = u"   "_s;
    EXPECT_EQ(formatThreadPreview(t, lookup), u"My first words"_s);

    EXPECT_EQ(unreadBadgeText(0), QString());
    EXPECT_EQ(unreadBadgeText(99), u"99"_s);
    EXPECT_EQ(unreadBadgeText(100), u"99+"_s);
}

TEST(FeedbackRules, TheClientDescribesItselfAndItsDevice) {
    const struct {
        QString version, flavour;
        DeviceFacts device;
        std::optional<QString> appVersion;
        QString deviceInfo;
    } cases[] = {
        {u"0.3.23"_s,
         u"beta"_s,
         {true, u"ThinkPad X1"_s, u"debian"_s, u"12"_s},
         u"0.3.23 beta"_s,
         u"ThinkPad X1 (debian 12)"_s},
        {u"0.3.23"_s, {}, {true, {}, u"ubuntu"_s, u"24.04"_s}, u"0.3.23"_s, u"ubuntu 24.04"_s},
        {{}, u"beta"_s, {true, {}, {}, u"6.1"_s}, std::nullopt, u"web 6.1"_s},
        {u"1.0"_s, {}, {false, u"ignored"_s, u"x"_s, u"y"_s}, u"1.0"_s, u"web"_s},
    };
    for (const auto& c : cases) {
        const FeedbackClientInfo info = getFeedbackClientInfo(c.version, c.flavour, c.device);
        EXPECT_EQ(info.appVersion, c.appVersion);
        EXPECT_EQ(info.deviceInfo, c.deviceInfo);
    }
}

TEST(FeedbackRecords, MalformedAnswersAreRefusedWithWhereTheyWentWrong) {
    const auto parse = [](const char* json) {
        return core::feedbackThreadListSchema.parse(QJsonDocument::fromJson(json).object());
    };
    const auto good = parse(R"({"items": [{"threadId": "t1", "conversationId": "c1", "status": "OPEN",
                                          "lastActivityAt": "2026-03-10T08:05:00.000Z"}]})");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->items[0].unreadCount, 0) << "absent reads as 0";
    EXPECT_FALSE(good->items[0].closed());

    const struct {
        const char* json;
        const char* path;
    } bad[] = {
        {R"({"items": {}})", "items"},
        {R"({"items": [{"conversationId": "c1", "status": "OPEN"}]})", "items.0.threadId"},
        {R"({"items": [{"threadId": " ", "conversationId": "c1", "status": "OPEN"}]})", "items.0.threadId"},
        {R"({"items": [{"threadId": "t", "conversationId": "c1", "status": "OPEN", "unreadCount": "3"}]})",
         "items.0.unreadCount"},
        {R"({"items": [{"threadId": "t", "conversationId": "c1", "status": "OPEN", "unreadCount": -1}]})",
         "items.0.unreadCount"},
    };
    for (const auto& b : bad) {
        const auto parsed = parse(b.json);
        ASSERT_FALSE(parsed.ok()) << b.json;
        EXPECT_EQ(parsed.error().data.toObject().value(u"path"_s).toString(), QLatin1String(b.path))
            << b.json;
    }
    const auto message = core::feedbackMessageListSchema.parse(
        QJsonDocument::fromJson(
            R"({"items": [{"messageId": "m", "senderType": "USER", "screenshotUrls": [1]}]})")
            .object());
    EXPECT_FALSE(message.ok());
}

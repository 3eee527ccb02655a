// The settings screens' local rules in virtual time: the nickname check's debounce and latest-answer
// rule, the avatar values the setup starts from, and what the desktop picker makes of a chosen file.

#include "avatar_choice.h"
#include "desktop_avatar_picker.h"
#include "nickname_check.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::frame::settings;
using namespace Qt::StringLiterals;

namespace {

// A check that answers after `delayMs` of virtual time.
QCoro::Task<core::Result<bool>> answerLater(core::Clock* clock, qint64 delayMs, core::Result<bool> answer) {
    co_await clock->sleep(delayMs);
    co_return answer;
}

struct ScriptedChecker {
    core::VirtualClock* clock;
    QStringList asked;
    QHash<QString, qint64> delays;              // default 50 ms
    QHash<QString, core::Result<bool>> answers; // default accepted

    NicknameChecker checker() {
        return [this](QString nickname) {
            asked.append(nickname);
            const core::Result<bool> answer = answers.value(nickname, core::Result<bool>(true));
            return answerLater(clock, delays.value(nickname, 50), answer);
        };
    }
};

class NicknameCheckTest : public ::testing::Test {
protected:
    core::VirtualClock clock;
    ScriptedChecker script{&clock};
    NicknameCheck check{clock, script.checker()};
};

TEST_F(NicknameCheckTest, AsksOnce400msAfterTheLastChangeOfANonBlankValue) {
    check.setValue(u"M"_s);
    clock.advance(300);
    check.setValue(u"Mi"_s);
    clock.advance(300);
    check.setValue(u"  Mika "_s);
    clock.advance(399);
    EXPECT_TRUE(script.asked.isEmpty());
    clock.advance(1);
    EXPECT_EQ(script.asked, QStringList{u"Mika"_s}); // trimmed

    // A blank value cancels the pending check and is never sent.
    check.setValue(u"Mikaela"_s);
    check.setValue(u"   "_s);
    clock.advance(1000);
    EXPECT_EQ(script.asked, QStringList{u"Mika"_s});
}

TEST_F(NicknameCheckTest, AnswersMarkOnlyTheirOwnValue) {
    struct Case {
        const char* name;
        core::Result<bool> answer;
        bool rejected;
    };
    const Case cases[] = {
        {"accepted", core::Result<bool>(true), false},
        {"refused", core::Result<bool>(false), true},
        {"check failed", core::Result<bool>(core::Error::network(u"offline"_s)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check.reset();
        const QString value = QString::fromLatin1(c.name);
        script.answers.insert(value, c.answer);
        check.setValue(value);
        clock.advance(400 + 50);
        EXPECT_EQ(check.rejected(), c.rejected);
    }
    // Typing on clears a rejection at once.
    check.setValue(u"refused"_s);
    clock.advance(450);
    ASSERT_TRUE(check.rejected());
    check.setValue(u"refused!"_s);
    EXPECT_FALSE(check.rejected());
}

TEST_F(NicknameCheckTest, AnAnswerForAnEarlierValueIsDropped) {
    script.answers.insert(u"bad"_s, core::Result<bool>(false));
    script.delays.insert(u"bad"_s, 1000);
    check.setValue(u"bad"_s);
    clock.advance(400); // the slow check of "bad" is running
    check.setValue(u"good"_s);
    clock.advance(400 + 50);
    EXPECT_EQ(script.asked, (QStringList{u"bad"_s, u"good"_s}));
    clock.advance(1000); // "bad" answers now, after "good"
    EXPECT_FALSE(check.rejected());

    // Even when the user goes back to it, the stale answer doesn't count: only a new check does.
    script.delays.insert(u"bad"_s, 50);
    check.setValue(u"bad"_s);
    EXPECT_FALSE(check.rejected());
    clock.advance(450);
    EXPECT_TRUE(check.rejected());
}

TEST(AvatarChoice, RecognisesCostumesAndPhotos) {
    struct Case {
        QString value;
        bool costume, photo;
    };
    const Case cases[] = {
        {u"{\"type\":\"octo\",\"body\":\"c04\"}"_s, true, false},
        {u"{\"type\":\"octo\"}"_s, true, false},
        {u"{\"type\":\"cat\",\"body\":\"c02\"}"_s, false, false},
        {u" {\"type\":\"octo\"}"_s, false, false}, // must begin with "{"
        {u"{broken"_s, false, false},
        {u"https://cdn.example.com/a.png"_s, false, true},
        {u"HTTP://cdn.example.com/a.png"_s, false, true},
        {u"ftp://cdn.example.com/a.png"_s, false, false},
        {u"octo:violet"_s, false, false},
        {u"user_avatar/abc.png"_s, false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(isCostumeValue(c.value), c.costume);
        EXPECT_EQ(isPhotoUrl(c.value), c.photo);
    }
}

TEST(AvatarChoice, PresetCostumesAreCanonicalCostumeValues) {
    // Index 1 is the turtle preset: c04, w12, h20, a06, t02, listed in slot order.
    EXPECT_EQ(
        randomPresetCostume([](int) { return 1; }),
        u"{\"type\":\"octo\",\"body\":\"c04\",\"expression\":\"w12\",\"hat\":\"h20\",\"necklace\":\"a06\","
        u"\"held\":\"t02\"}"_s);
    QSet<QString> seen;
    for (int i = 0; i < 11; ++i) {
        const QString value = randomPresetCostume([i](int bound) {
            EXPECT_EQ(bound, 11);
            return i;
        });
        EXPECT_TRUE(isCostumeValue(value)) << value.toStdString();
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 11);
}

TEST(DesktopAvatarPicker, ClassifiesTheChosenFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(u"me.png"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(picture));
    const QString text = dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();

    const core::AvatarPick picked = avatarPickForFile(picture);
    EXPECT_EQ(picked.status, core::AvatarPick::Status::Picked);
    EXPECT_EQ(picked.fileName, u"me.png"_s);
    EXPECT_EQ(picked.mimeType, u"image/png"_s);
    EXPECT_TRUE(picked.fileUri.startsWith(u"file://"_s));

    EXPECT_EQ(avatarPickForFile(QString()).status, core::AvatarPick::Status::Canceled);
    EXPECT_EQ(avatarPickForFile(text).status, core::AvatarPick::Status::Failed);
    EXPECT_EQ(avatarPickForFile(dir.filePath(u"gone.png"_s)).status, core::AvatarPick::Status::Failed);

    // No camera here: a failed pick, not a permission question.
    DesktopAvatarPhotoPicker picker;
    const core::AvatarPick camera = QCoro::waitFor(picker.pick(QString(core::AVATAR_SOURCE_CAMERA)));
    EXPECT_EQ(camera.status, core::AvatarPick::Status::Failed);
}

} // namespace

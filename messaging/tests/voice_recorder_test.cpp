// Hold-to-talk in virtual time with a fake microphone: what a press of a given length, a slide up,
// leaving the foreground, the five-minute cap or a missing microphone end in.

#include "clock.h"
#include "messaging/composer/voice_recorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using messaging::VoiceRecorder;

namespace {

// Writes a few bytes where it is told and hands the file back when stopped.
class FakeMicrophone final : public messaging::VoiceCaptureBackend {
public:
    bool present = true;
    QString path;
    int starts = 0;
    bool available() const override { return present; }
    bool start(const QString& filePath) override {
        ++starts;
        path = filePath;
        QFile file(filePath);
        return file.open(QIODevice::WriteOnly) && file.write("m4a-bytes") > 0;
    }
    void stop() override { Q_EMIT stopped(path); }
};

struct Outcome {
    QStringList notices;
    QStringList discarded;
    QList<double> discardedDurations;
    QList<double> sentDurations;
    QString sentFile;
};

struct VoiceFixture {
    QTemporaryDir dir;
    core::VirtualClock clock;
    FakeMicrophone mic;
    VoiceRecorder voice{&mic, clock, dir.filePath(u"voice"_s)};
    Outcome out;
    VoiceFixture() {
        QObject::connect(&voice, &VoiceRecorder::notice, [this](const QString& key) { out.notices << key; });
        QObject::connect(&voice, &VoiceRecorder::discarded, [this](const QString& outcome, double duration) {
            out.discarded << outcome;
            out.discardedDurations << duration;
        });
        QObject::connect(&voice, &VoiceRecorder::recorded, [this](const QString& uri, double duration) {
            out.sentFile = QUrl(uri).toLocalFile();
            out.sentDurations << duration;
        });
    }
};

} // namespace

TEST(VoiceRecorderTest, APressEndsAsItsLengthAndSlideSay) {
    struct Case {
        const char* name;
        qint64 holdMs; // from the press to the release
        double slideY; // where the pointer is at the release (negative: up)
        QStringList notices;
        QStringList discarded;
        QList<double> sent; // the recorded duration (the microphone starts 120 ms after the press)
    };
    const QList<Case> cases = {
        {"a 400 ms press is too short", 400, 0, {u"chat.voiceTooShort"_s}, {u"too_short"_s}, {}},
        {"a tap before the microphone starts", 80, 0, {u"chat.voiceTooShort"_s}, {u"too_short"_s}, {}},
        {"exactly the minimum is sent", 620, 0, {}, {}, {500}},
        {"a two-second press is sent", 2000, 0, {}, {}, {1880}},
        {"sliding up 71 px cancels", 2000, -71, {}, {u"cancelled"_s}, {}},
        {"sliding up 70 px does not", 2000, -70, {}, {}, {1880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceFixture f;
        f.voice.press();
        f.clock.advance(c.holdMs / 2);
        f.voice.moveTo(c.slideY);
        f.clock.advance(c.holdMs - c.holdMs / 2);
        f.voice.release();
        EXPECT_EQ(f.out.notices, c.notices);
        EXPECT_EQ(f.out.discarded, c.discarded);
        EXPECT_EQ(f.out.sentDurations, c.sent);
        EXPECT_FALSE(f.voice.pressed());
        // Only a sent recording keeps its file.
        if (!c.sent.isEmpty()) {
            EXPECT_TRUE(QFile::exists(f.out.sentFile));
        } else if (!f.mic.path.isEmpty()) {
            EXPECT_FALSE(QFile::exists(f.mic.path));
        }
    }
}

TEST(VoiceRecorderTest, SlidingBackBeforeTheReleaseSends) {
    VoiceFixture f;
    f.voice.press();
    f.clock.advance(1000);
    f.voice.moveTo(-120);
    EXPECT_TRUE(f.voice.isCancelling());
    f.voice.moveTo(-10);
    EXPECT_FALSE(f.voice.isCancelling());
    f.clock.advance(1000);
    f.voice.release();
    EXPECT_EQ(f.out.sentDurations, QList<double>{1880});
    EXPECT_TRUE(f.out.sentFile.endsWith(u".m4a"_s));
    EXPECT_TRUE(QFileInfo(f.out.sentFile).fileName().startsWith(u"voice-"_s));
}

TEST(VoiceRecorderTest, LeavingTheForegroundDiscardsTheRecording) {
    VoiceFixture f;
    f.voice.press();
    f.clock.advance(3000);
    f.voice.interrupt();
    EXPECT_EQ(f.out.notices, QStringList{u"chat.voiceInterrupted"_s});
    EXPECT_EQ(f.out.discarded, QStringList{u"interrupted"_s});
    EXPECT_EQ(f.out.discardedDurations, QList<double>{2880}); // what was recorded until then
    EXPECT_TRUE(f.out.sentDurations.isEmpty());
    EXPECT_FALSE(QFile::exists(f.mic.path));
    // The release that follows finds nothing to finish.
    f.voice.release();
    EXPECT_TRUE(f.out.sentDurations.isEmpty());
}

TEST(VoiceRecorderTest, FiveMinutesEndTheRecordingWithACountdownBefore) {
    VoiceFixture f;
    f.voice.press();
    f.clock.advance(120 + 289000);
    EXPECT_EQ(f.voice.countdownSeconds(), 0); // 11 s left: no countdown yet
    f.clock.advance(1500);
    EXPECT_EQ(f.voice.countdownSeconds(), 10); // 9.5 s left, rounded up
    f.clock.advance(10000);
    EXPECT_EQ(f.out.sentDurations, QList<double>{300000});
    EXPECT_FALSE(f.voice.pressed());
    // Still holding the button afterwards sends nothing more.
    f.voice.release();
    EXPECT_EQ(f.out.sentDurations.size(), 1);
}

TEST(VoiceRecorderTest, NoMicrophoneSaysPermissionDenied) {
    VoiceFixture f;
    f.mic.present = false;
    f.voice.press();
    f.clock.advance(2000);
    f.voice.release();
    EXPECT_EQ(f.out.notices, QStringList{u"chat.voiceMicPermissionDenied"_s});
    EXPECT_EQ(f.out.discarded, QStringList{u"permission_denied"_s});
    EXPECT_EQ(f.mic.starts, 0);
    EXPECT_TRUE(f.out.sentDurations.isEmpty());
}

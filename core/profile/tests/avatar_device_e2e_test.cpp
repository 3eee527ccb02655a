// Changing the profile photo (picker stand-in, real upload and profile save) and the device report
// (device id awaited in virtual time) against a real kiwa-service.

#include "clock.h"
#include "im/upload_api.h"
#include "profile/avatar_photo.h"
#include "profile/device_reporter.h"
#include "profile/profile_store.h"
#include "profile_e2e_support.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace kiwa::testing;

namespace {

// Stands in for the file dialog: answers what the test put in `next`.
class ScriptedPicker : public AvatarPhotoPicker {
public:
    // Records each requested source so the test can check what the picker was asked for, then
    // answers with the scripted pick.
    QCoro::Task<AvatarPick> pick(QString source) override {
        sources.append(source);
        const AvatarPick answer = next;
        co_return answer;
    }
    AvatarPick next;
    QStringList sources;
};

class AvatarE2E : public ServiceSuite {
protected:
    // Signs in as Mika and writes a real 64×64 PNG into a temporary directory, so the upload cases
    // have an actual file to send.
    void SetUp() override {
        http = std::make_unique<TestHttp>(service->baseUrl(), service->signIn(kMikaPhone));
        userNo = service->userNo();
        upload = std::make_unique<UploadApi>(*http->http);
        photoPath = dir.filePath(QStringLiteral("me.png"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        ASSERT_TRUE(image.save(photoPath));
    }

    // Builds a successful pick for any path; the path need not exist, which the vanished-file case
    // relies on.
    AvatarPick picked(const QString& path) const {
        AvatarPick p;
        p.status = AvatarPick::Status::Picked;
        p.fileUri = path;
        p.fileName = QStringLiteral("me.png");
        p.mimeType = QStringLiteral("image/png");
        return p;
    }

    QTemporaryDir dir;
    QString photoPath;
    QString userNo;
    std::unique_ptr<TestHttp> http;
    std::unique_ptr<UploadApi> upload;
};

TEST_F(AvatarE2E, OutcomesFromPickToSave) {
    const QString profilePath = QStringLiteral("/api/me/profile");
    AvatarPick failed;
    failed.status = AvatarPick::Status::Failed;
    AvatarPick denied;
    denied.status = AvatarPick::Status::PermissionDenied;
    AvatarPick canceled;
    canceled.status = AvatarPick::Status::Canceled;

    // One row per outcome: the pick the picker returns, an optional injected answer for the
    // profile save, the outcome expected, and whether the signature endpoint should have been
    // called.
    struct Case {
        const char* name;
        AvatarPick pick;
        QJsonObject saveAnswer; // injected into the profile save, when set
        QLatin1String outcome;
        bool uploads; // an upload was attempted
    } cases[] = {
        {"canceled", canceled, {}, AVATAR_OUTCOME_CANCELED, false},
        {"denied", denied, {}, AVATAR_OUTCOME_PERMISSION_DENIED, false},
        {"pick failed", failed, {}, AVATAR_OUTCOME_PICK_FAILED, false},
        {"file vanished",
         picked(dir.filePath(QStringLiteral("gone.png"))),
         {},
         AVATAR_OUTCOME_UPLOAD_FAILED,
         true},
        {"rejected", picked(photoPath), {{QStringLiteral("code"), 400}}, AVATAR_OUTCOME_REJECTED, true},
        {"save failed",
         picked(photoPath),
         {{QStringLiteral("httpStatus"), 500}},
         AVATAR_OUTCOME_SAVE_FAILED,
         true},
        {"saved", picked(photoPath), {}, AVATAR_OUTCOME_SAVED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case, bound to the test's user, so a profile left by one case cannot
        // make hasProfile true in the next.
        ProfileStore store(*http->http, [this] { return userNo; });
        ScriptedPicker picker;
        picker.next = c.pick;
        if (!c.saveAnswer.isEmpty())
            inject(profilePath, c.saveAnswer);
        // An upload attempt is detected by the signature endpoint's call count rising, not by the
        // upload result.
        const int signaturesBefore = http->callsTo(QStringLiteral("/api/attachment/oss/signature"));

        const AvatarSaveResult result =
            QCoro::waitFor(pickAndSaveAvatarPhoto(QString(AVATAR_SOURCE_ALBUM), picker, *upload, store));
        EXPECT_EQ(result.outcome, QString(c.outcome));
        // Every case asks the picker once with the album source, including those that end in a
        // cancel or a denial.
        EXPECT_EQ(picker.sources, QStringList{QStringLiteral("album")});
        EXPECT_EQ(http->callsTo(QStringLiteral("/api/attachment/oss/signature")) > signaturesBefore,
                  c.uploads);
        // Only a successful save fills the store, since update stores the server's answer only
        // when it is ok.
        EXPECT_EQ(store.hasProfile(), c.outcome == AVATAR_OUTCOME_SAVED);
        // Canceled and permission-denied are outcomes without an error; every other non-saved
        // outcome must carry one.
        const bool failure = c.outcome != AVATAR_OUTCOME_SAVED && c.outcome != AVATAR_OUTCOME_CANCELED &&
                             c.outcome != AVATAR_OUTCOME_PERMISSION_DENIED;
        EXPECT_EQ(result.error.has_value(), failure);
    }

    // The saved avatar is the uploaded object's key under the avatar scene, on the service too.
    const Result<MeProfile> profile = QCoro::waitFor(callMeProfileGet(*http->http));
    ASSERT_TRUE(profile.ok());
    EXPECT_TRUE(
        profile->avatar.value_or(QString()).startsWith(QStringLiteral("user_avatar/") + userNo + u'/'))
        << profile->avatar.value_or(QString()).toStdString();
}

// The device report is driven by a virtual clock, so the waits for the device id take no real
// time.
TEST_F(AvatarE2E, DeviceReportWaitsForTheDeviceIdAndIsNotRepeated) {
    VirtualClock clock;
    DeviceApi api(*http->http);
    std::optional<QString> deviceId;
    int reads = 0;
    // The id lookup counts its calls and returns whatever deviceId holds at that moment, letting
    // the test make the id appear mid-wait.
    DeviceReporter reporter(api, clock, [&] {
        ++reads;
        return deviceId;
    });
    const QString reportPath = QStringLiteral("/api/device/report");
    // Runs one report with the same push token and the given permission and waits until it
    // finishes.
    auto report = [&](const QString& permission) {
        const auto running = start(reporter.report(QStringLiteral("push-token-1"), permission));
        EXPECT_TRUE(spinUntil([&] { return running.done(); }));
        return running.value();
    };

    // No id within 12 reads 1500 ms apart: skipped, nothing sent.
    const auto never = start(reporter.report(QStringLiteral("push-token-1"), QStringLiteral("granted")));
    // The first read happens at once, so ten intervals bring eleven reads and the report is still
    // waiting.
    clock.advance(10 * DEVICE_ID_RETRY_INTERVAL_MS);
    EXPECT_FALSE(never.done());
    // The eleventh interval brings the last allowed read, after which the report gives up without
    // sending.
    clock.advance(DEVICE_ID_RETRY_INTERVAL_MS);
    ASSERT_TRUE(never.done());
    EXPECT_EQ(never.value(), DeviceReportOutcome::SkippedNoDeviceId);
    EXPECT_EQ(reads, DEVICE_ID_MAX_ATTEMPTS);

    // The id turns up on the fourth read.
    reads = 0;
    const auto waiting = start(reporter.report(QStringLiteral("push-token-1"), QStringLiteral("granted")));
    // Read one happens at once and reads two and three follow after the two intervals; all three
    // find no id.
    clock.advance(2 * DEVICE_ID_RETRY_INTERVAL_MS);
    deviceId = QStringLiteral("dev-1");
    // The id is set before the next interval, so read four finds it and the report is sent.
    clock.advance(DEVICE_ID_RETRY_INTERVAL_MS);
    ASSERT_TRUE(spinUntil([&] { return waiting.done(); }));
    EXPECT_EQ(waiting.value(), DeviceReportOutcome::Sent);
    EXPECT_EQ(reads, 4);

    // Same token and permission as the report just sent, so nothing goes out.
    EXPECT_EQ(report(QStringLiteral("granted")), DeviceReportOutcome::SkippedDuplicate);
    // A changed permission makes the report new, so it is sent.
    EXPECT_EQ(report(QStringLiteral("denied")), DeviceReportOutcome::Sent);
    inject(reportPath, {{QStringLiteral("httpStatus"), 500}});
    EXPECT_EQ(report(QStringLiteral("granted")), DeviceReportOutcome::Failed);
    EXPECT_EQ(report(QStringLiteral("granted")), DeviceReportOutcome::Sent); // a failed report may go again
    // Four requests: the first sent report, the denied one, the failed one and the one after it;
    // the skipped reports send nothing.
    EXPECT_EQ(http->callsTo(reportPath), 4);
}

} // namespace

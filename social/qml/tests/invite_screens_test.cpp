// The invite screens drawn offscreen over a real kiwa-service: a new user's QR code, saved as a
// picture and pasted into the demo user's scanner, opens the new user's profile, where the demo user
// applies; pictures without a code of ours, and the user's own code, say so and open nothing; a
// dead invite shows as one. Screenshots land in <build>/screenshots/{my-qr,scan-error,friend-profile}-*.

#include "profile/profile_store.h"
#include "screen_world.h"
#include "session/client_session.h"
#include "social/friend_store.h"
#include "social/qr_picture.h"
#include "social/share_invites.h"
#include "social/social_module.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

const QString SOCIAL = u"qrc:/qt/qml/Kiwa/Social/"_s;
const QString MIKA_PHONE = u"13800138000"_s;
const QString NOOR_PHONE = u"13900000077"_s;

class InviteScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        if (world)
            world->clear();
    }

    void open(const QString& phone, const QString& screen, const QVariantMap& params = {}) {
        if (world)
            world->clear();
        world = std::make_unique<ScreenWorld>(service, phone);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
        ASSERT_TRUE(QCoro::waitFor(world->client.session->profile().ensureProfile()).ok());
        ASSERT_TRUE(world->show(SOCIAL + screen));
        if (!params.isEmpty())
            world->view.rootObject()->setProperty("routeParams", params);
    }
    social::ShareInvites& invites() { return world->client.social->invites(); }
    QString textOf(const char* name) {
        QQuickItem* item = world->item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : u"<missing>"_s;
    }
    bool shown(const char* name) {
        QQuickItem* item = world->item(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // The picture on the clipboard, then Ctrl+V into the scanner as a user pastes it.
    void paste(const QImage& picture) {
        QGuiApplication::clipboard()->setImage(picture);
        // Back in the window (after a dialog, say), as a user's click brings it.
        world->view.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&world->view));
        world->press(Qt::Key_V, Qt::ControlModifier);
    }
    QString scanMessage() { return shown("scanMessage") ? textOf("scanMessage") : QString(); }
    // How many times the scanner has said something.
    int said() {
        QObject* session = world->view.rootObject()->findChild<QObject*>(u"scanSession"_s);
        return session ? session->property("messageSerial").toInt() : -1;
    }

    ServiceFixture service;
    QTemporaryDir folder;
    std::unique_ptr<ScreenWorld> world;
};

} // namespace

TEST_F(InviteScreensTest, ANewUsersSavedCodePastedIntoTheScannerOpensTheirProfileToAddThem) {
    const QString noor = service.signIn(NOOR_PHONE);
    ASSERT_TRUE(service.call("PUT", u"/api/me/profile"_s, {{u"nickname"_s, u"Noor"_s}}, noor).status == 200);
    open(NOOR_PHONE, u"MyQrScreen.qml"_s);
    ASSERT_TRUE(spinUntil([&] { return shown("qrCode") && textOf("myName") == u"Noor"_s; }));
    EXPECT_TRUE(world->item(u"qrCode"_s)->property("encoded").toBool());
    ASSERT_TRUE(world->screenshots(u"my-qr"_s));
    const QString link = invites().shareToken().value(u"link"_s).toString();

    // "Save as picture", into a folder of the test's.
    const QString saved = invites().saveQrPicture(folder.path());
    ASSERT_FALSE(saved.isEmpty());
    const QImage picture(saved);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(social::decodeQrCodes(picture), QStringList{link}) << "the saved picture carries the link";

    open(MIKA_PHONE, u"ScanScreen.qml"_s);
    paste(picture);
    ASSERT_TRUE(spinUntil([&] { return world->router().currentPattern() == core::ROUTE_FRIEND_PROFILE; }))
        << world->router().currentPathname().toStdString();
    const QVariantMap params = world->router().top()->params;
    EXPECT_EQ(params.value(u"channel"_s).toString(), u"QR"_s);
    EXPECT_TRUE(link.endsWith(params.value(u"token"_s).toString()));

    // The profile the scanner opened: resolved from the token, with "Add friend".
    open(MIKA_PHONE, u"FriendProfileScreen.qml"_s, params);
    ASSERT_TRUE(spinUntil([&] { return shown("profileCard") && textOf("profileName") == u"Noor"_s; }));
    EXPECT_EQ(textOf("profileAction"), u"Add friend"_s);
    ASSERT_TRUE(world->screenshots(u"friend-profile"_s));
    ASSERT_TRUE(world->click(world->item(u"profileAction"_s)));
    ASSERT_TRUE(spinUntil([&] { return textOf("profileAction") == u"Request sent"_s; }));
    EXPECT_FALSE(world->item(u"profileAction"_s)->isEnabled());

    // Noor has the request, come through the code.
    const QJsonArray inbox = service.call("GET", u"/api/friend/requests"_s, {}, noor).data().toArray();
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox[0].toObject().value(u"channel"_s).toString(), u"QR"_s);
    EXPECT_EQ(inbox[0].toObject().value(u"card"_s).toObject().value(u"nickname"_s).toString(), u"Mika"_s);
}

TEST_F(InviteScreensTest, PicturesWithoutACodeOfOursAndTheUsersOwnCodeSaySoAndOpenNothing) {
    open(MIKA_PHONE, u"ScanScreen.qml"_s);
    ASSERT_TRUE(spinUntil([&] { return invites().shareState() == social::ShareInvites::ShareState::Ready; }));
    EXPECT_TRUE(shown("cameraUnavailable")) << "no camera on this machine";

    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const struct {
        const char* what;
        QImage picture;
        QString message;
    } cases[] = {
        {"no code at all", blank, u"No QR code found in this picture"_s},
        {"another product's code", social::renderInviteQr(u"https://pay.example/o/123"_s, 300),
         u"No QR code found in this picture"_s},
        {"the user's own code",
         social::renderInviteQr(invites().shareToken().value(u"link"_s).toString(), 300),
         u"That's your own QR code"_s},
    };
    for (const auto& c : cases) {
        const int before = said();
        paste(c.picture);
        EXPECT_TRUE(spinUntil([&] { return said() > before; })) << c.what;
        EXPECT_EQ(scanMessage(), c.message) << c.what;
        EXPECT_EQ(world->router().currentPattern(), QString()) << c.what << " opened a screen";
    }
    ASSERT_TRUE(world->screenshots(u"scan-error"_s));

    // A picture without a code, opened from a file through the dialog a user gets.
    const QString plain = folder.filePath(u"beach.png"_s);
    ASSERT_TRUE(blank.save(plain));
    const int beforeFile = said();
    ASSERT_TRUE(world->click(world->item(u"scanOpenPicture"_s)));
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }));
    auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, plain);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return said() > beforeFile; }));
    EXPECT_EQ(scanMessage(), u"No QR code found in this picture"_s);

    // The same own code again: the camera says it once per code; a picture asked about again answers again.
    const int before = said();
    paste(cases[2].picture);
    EXPECT_TRUE(spinUntil([&] { return said() == before + 1; }));
}

TEST_F(InviteScreensTest, ADeadInviteShowsAsOneAndOffersNothing) {
    open(MIKA_PHONE, u"FriendProfileScreen.qml"_s,
         {{u"token"_s, u"Ab3dEfGhJk5mNpQrSt7u"_s}, {u"channel"_s, u"LINK"_s}});
    ASSERT_TRUE(spinUntil([&] { return shown("tokenInvalid"); }));
    EXPECT_FALSE(shown("profileCard"));
    EXPECT_FALSE(shown("profileAction"));
}

// The composer's sticker page drawn offscreen over a real kiwa-service (the demo world, signed in as
// Mika): the built-in groups' tabs and grid, a preset sticker sent with a tap (the quote goes with it),
// custom stickers added from a GIF and from a PNG through the add cell's file dialog, served back by
// the service, sent, and read by the other member; a long press deletes one.
// Screenshots: <build>/screenshots/stickers-*.png.

#include "chat_world.h"
#include "http_client.h"
#include "im/im_api.h"
#include "message_payload.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/chat/chat_session.h"
#include "messaging/composer/composer_controller.h"
#include "messaging/messaging_module.h"
#include "messaging/stickers/custom_meme_store.h"
#include "signed_in_http.h"
#include "sticker_test_files.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::messaging::ChatScreen;
using kiwa::messaging::ComposerController;
using kiwa::testing::ChatWorld;
using kiwa::testing::GROUP_SCREEN;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

class StickerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock,
                                              kiwa::testing::ClientWorldOptions{.desktopShell = true});
        chat = std::make_unique<ChatWorld>(*world);
        ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
        ASSERT_TRUE(world->show(GROUP_SCREEN));
        QQuickItem* root = world->view.rootObject();
        root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, chat->groupId}});
        controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(spinUntil([&] {
            return controller->phase() == ChatScreen::Phase::Ready &&
                   controller->session()->readyForSending();
        }));
        composer = controller->composer();
        customs = &world->client.messaging->customMemes();
    }
    void TearDown() override {
        if (world)
            world->clear();
    }

    // The sticker rows the chat shows, newest last: {memeId, source}.
    QList<std::pair<qint64, QString>> stickerRows() const {
        QList<std::pair<qint64, QString>> out;
        for (const auto& m : controller->session()->messages()) {
            if (const auto s = core::messageSticker(m))
                out.append({s->memeId, s->source});
        }
        return out;
    }
    // Picks `path` in the add cell's file dialog and presses Open.
    void addThroughTheDialog(const QString& path) {
        ASSERT_TRUE(world->click(world->item(u"stickerAdd"_s)));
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
        QPushButton* open =
            dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s)->button(QDialogButtonBox::Open);
        name->setFocus();
        QTest::keyClicks(name, path);
        ASSERT_TRUE(spinUntil([&] { return open->isEnabled(); }));
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !dialog || !dialog->isVisible(); }));
    }
    QByteArray fetch(const QString& url, QByteArray* contentType) {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
        spinUntil([&] { return reply->isFinished(); });
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return body;
    }

    QTemporaryDir dir;
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<ScreenWorld> world;
    std::unique_ptr<ChatWorld> chat;
    ChatScreen* controller = nullptr;
    ComposerController* composer = nullptr;
    messaging::CustomMemeStore* customs = nullptr;
};

TEST_F(StickerPageTest, PresetAndCustomStickersAreSentFromThePageAndReadByTheOtherMember) {
    // The sticker button opens the page on the first built-in group.
    ASSERT_TRUE(world->click(world->item(u"stickerButton"_s)));
    ASSERT_TRUE(spinUntil(
        [&] { return world->item(u"stickerPage"_s) && world->item(u"stickerPage"_s)->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return world->item(u"sticker_3"_s) != nullptr; }));
    EXPECT_NE(world->item(u"stickerTab1"_s), nullptr);
    QTest::qWait(300);
    EXPECT_TRUE(world->screenshots(u"stickers-page-preset"_s));

    // The second group's tab, then a tap on a sticker: it is sent at once with the quote set.
    ASSERT_TRUE(world->click(world->item(u"stickerTab1"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->item(u"sticker_20"_s) != nullptr; }));
    const QString quoted = controller->session()->messages().last().messageId;
    composer->setQuote(quoted);
    ASSERT_TRUE(composer->hasQuote());
    ASSERT_TRUE(world->click(world->item(u"sticker_20"_s)));
    ASSERT_TRUE(spinUntil([&] { return !stickerRows().isEmpty() && stickerRows().last().first == 20; }));
    EXPECT_FALSE(composer->hasQuote()) << "the quote went with the sticker";
    EXPECT_EQ(controller->session()->messages().last().quotedMessageId.value_or(QString()), quoted);

    // The "mine" tab: a GIF and a PNG through the add cell's file dialog.
    ASSERT_TRUE(world->click(world->item(u"stickerTabMine"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->item(u"stickerAdd"_s) != nullptr; }));
    const QString gif = messaging::testing::writeBytes(dir.filePath(u"dance.gif"_s),
                                                       messaging::testing::animatedGif(96, 96, 6, 10));
    const QString png = messaging::testing::writePicture(dir.filePath(u"reef.png"_s), 900, 600, "PNG");
    addThroughTheDialog(gif);
    ASSERT_TRUE(spinUntil([&] { return customs->list().size() == 1; }, 20000));
    addThroughTheDialog(png);
    ASSERT_TRUE(spinUntil([&] { return customs->list().size() == 2; }, 20000));
    const core::CustomMemeCatalogItem still = customs->list().at(0);
    const core::CustomMemeCatalogItem motion = customs->list().at(1);
    EXPECT_EQ(still.mediaKind, u"STATIC_IMAGE"_s);
    EXPECT_EQ(still.mediaType, u"image/webp"_s);
    EXPECT_EQ(motion.mediaKind, u"MOTION"_s);
    EXPECT_EQ(motion.mediaType, u"image/gif"_s);

    // Both are served back as they were prepared.
    QByteArray type;
    QByteArray body = fetch(motion.url, &type);
    EXPECT_EQ(type, "image/gif");
    EXPECT_TRUE(body.startsWith("GIF89a"));
    body = fetch(still.url, &type);
    EXPECT_EQ(type, "image/webp");
    EXPECT_EQ(QImage::fromData(body).size(), QSize(512, 341));
    ASSERT_TRUE(spinUntil([&] { return world->item(u"sticker_%1"_s.arg(motion.id)) != nullptr; }));
    QTest::qWait(400);
    EXPECT_TRUE(world->screenshots(u"stickers-page-mine"_s));

    // Enter on the focused GIF sends it.
    QQuickItem* cell = world->item(u"sticker_%1"_s.arg(motion.id));
    cell->forceActiveFocus();
    world->press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return stickerRows().last() == std::make_pair(motion.id, u"CUSTOM"_s); }));
    ASSERT_TRUE(spinUntil([&] { return !controller->session()->messages().last().messageId.isEmpty(); }));

    // Juno reads both stickers in the group with their files.
    auto http = kiwa::testing::signedInHttp(service->baseUrl(), service->signIn(u"13800138001"_s));
    core::ImApi juno(*http);
    const auto page = QCoro::waitFor(juno.fetchMessages(chat->groupId));
    ASSERT_TRUE(page.ok()) << page.error().toString().toStdString();
    QList<qint64> seen;
    QString motionUrl;
    for (const auto& m : page->items) {
        if (const auto s = core::messageSticker(m)) {
            seen << s->memeId;
            if (s->memeId == motion.id)
                motionUrl = s->url;
        }
    }
    EXPECT_TRUE(seen.contains(20));
    EXPECT_TRUE(seen.contains(motion.id));
    EXPECT_EQ(motionUrl, motion.url);

    composer->closePanel();
    QTest::qWait(400);
    EXPECT_TRUE(world->screenshots(u"stickers-chat"_s));

    // A long press on a custom sticker offers to delete it.
    ASSERT_TRUE(world->click(world->item(u"stickerButton"_s)));
    ASSERT_TRUE(world->click(world->item(u"stickerTabMine"_s)));
    cell = nullptr;
    ASSERT_TRUE(
        spinUntil([&] { return (cell = world->item(u"sticker_%1"_s.arg(still.id))) && cell->isVisible(); }));
    const QPoint at = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint();
    QTest::mousePress(&world->view, Qt::LeftButton, {}, at);
    QTest::qWait(700);
    QTest::mouseRelease(&world->view, Qt::LeftButton, {}, at);
    // The sheet opens in the window's overlay, beside the screen rather than under it.
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        confirm = kiwa::testing::findItem(world->view.contentItem(), u"stickerDeleteConfirm"_s);
        return confirm && confirm->isVisible();
    }));
    ASSERT_TRUE(world->click(confirm));
    ASSERT_TRUE(spinUntil([&] { return customs->list().size() == 1; }));
    EXPECT_EQ(customs->list().first().id, motion.id);
}

} // namespace

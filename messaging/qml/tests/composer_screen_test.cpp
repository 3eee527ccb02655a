// The chat composer drawn offscreen over a real kiwa-service (the demo world, signed in as Mika):
// mentions typed and deleted as a whole, an agent quote's "@name" prefix and cancelling it, drafts kept
// per conversation, and pictures that upload through the real upload path — a failed upload blocks
// the send until retried, the three-picture limit for picks and pastes, an unreadable paste — then go
// out with the text and the quote and come back as image rows served by the service; the quick bar's
// reply-mode switch; a held voice recording (fake microphone) sent with the quote, served and
// transcribed. The session's and the recorder's timers run on a virtual clock; the network is real.
// Screenshots: <build>/screenshots/composer-*.png.

#include "chat_world.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/chat/chat_session.h"
#include "messaging/composer/composer_controller.h"
#include "messaging/composer/voice_recorder.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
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

// This machine has no microphone: the recorder writes a small file where it is told.
class FakeMicrophone final : public messaging::VoiceCaptureBackend {
public:
    QString path;
    bool available() const override { return true; }
    bool start(const QString& filePath) override {
        path = filePath;
        QFile file(filePath);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(2048, 'a')) > 0;
    }
    void stop() override { Q_EMIT stopped(path); }
};

class ComposerScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (world)
            world->clear();
    }

    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock,
                                              kiwa::testing::ClientWorldOptions{.desktopShell = true});
        chat = std::make_unique<ChatWorld>(*world);
        ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
        groupId = chat->groupId;
        dmId = chat->dmId;

        ASSERT_TRUE(world->show(GROUP_SCREEN));
        openConversation(groupId);
        QQuickItem* composerItem = world->item(u"composer"_s);
        ASSERT_NE(composerItem, nullptr);
        composer = qobject_cast<ComposerController*>(composerItem->property("controller").value<QObject*>());
        ASSERT_NE(composer, nullptr);
        composer->setCacheFolder(dir.filePath(u"composer"_s));
        notices = std::make_unique<QSignalSpy>(composer, &ComposerController::notice);
    }

    void openConversation(const QString& conversationId) {
        QQuickItem* root = world->view.rootObject();
        root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, conversationId}});
        controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(spinUntil([&] {
            return controller->phase() == ChatScreen::Phase::Ready &&
                   controller->session()->readyForSending() &&
                   !controller->session()->participants().isEmpty();
        }));
        QTest::qWait(50);
    }

    QQuickItem* field() const { return world->item(u"composerInput"_s); }
    QString fieldText() const { return field()->property("text").toString(); }
    QString t(const QString& key) const { return world->i18n->t(key); }
    QStringList noticeTexts() const {
        QStringList out;
        for (const QList<QVariant>& args : *notices)
            out << args.at(0).toString();
        return out;
    }
    void type(const QString& text) { world->type(text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        world->press(key, modifiers);
    }
    QString agentLabel() const {
        for (const QVariant& v : composer->mentionCandidates()) {
            if (v.toMap().value(u"isAgent"_s).toBool())
                return v.toMap().value(u"label"_s).toString();
        }
        return {};
    }
    // An agent message in the group; its id once the session shows it.
    QString postAgentMessage(const QString& text) {
        const auto reply =
            service->call("POST", u"/__test/post-message"_s,
                          {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, text}});
        const QString id = reply.data().toObject().value(u"messageId"_s).toString();
        spinUntil([&] {
            for (const auto& m : controller->session()->messages()) {
                if (m.displayTextPreview.value_or(QString()) == text || (!id.isEmpty() && m.messageId == id))
                    return true;
            }
            return false;
        });
        for (const auto& m : controller->session()->messages()) {
            if (m.displayTextPreview.value_or(QString()) == text || (!id.isEmpty() && m.messageId == id))
                return m.messageId;
        }
        return {};
    }
    QUrl picture(const QString& name, int w, int h, QColor color) const {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        image.save(path);
        return QUrl::fromLocalFile(path);
    }
    bool allReady() const {
        return composer->images()->count() > 0 && !composer->images()->hasUploading() &&
               !composer->images()->hasFailed();
    }

    QTemporaryDir dir;
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<ScreenWorld> world;
    std::unique_ptr<ChatWorld> chat;
    QString groupId, dmId;
    ChatScreen* controller = nullptr;
    ComposerController* composer = nullptr;
    std::unique_ptr<QSignalSpy> notices;
};

} // namespace

TEST_F(ComposerScreenTest, MentionsQuotesAndDraftsThroughTheField) {
    const QString agent = agentLabel();
    ASSERT_FALSE(agent.isEmpty());
    for (const QVariant& v : composer->mentionCandidates())
        EXPECT_NE(v.toMap().value(u"participantId"_s).toString(), controller->session()->myParticipantId());

    // "@" opens the picker; choosing puts the name and a space after it.
    field()->forceActiveFocus();
    type(u"hey @"_s);
    ASSERT_TRUE(composer->mentionPickerOpen());
    int agentIndex = -1;
    const QVariantList candidates = composer->mentionCandidates();
    for (int i = 0; i < candidates.size(); ++i) {
        if (candidates.at(i).toMap().value(u"isAgent"_s).toBool())
            agentIndex = i;
    }
    // Chosen with the keyboard: Down walks the list (Up from the top wraps), Enter picks and sends nothing.
    ASSERT_GE(agentIndex, 0);
    EXPECT_EQ(composer->mentionHighlight(), 0);
    press(Qt::Key_Up);
    EXPECT_EQ(composer->mentionHighlight(), int(candidates.size()) - 1);
    press(Qt::Key_Down);
    for (int i = 0; i < agentIndex; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(composer->mentionHighlight(), agentIndex);
    const qsizetype pendingBefore = controller->session()->pending().size();
    press(Qt::Key_Return);
    EXPECT_EQ(controller->session()->pending().size(), pendingBefore);
    EXPECT_FALSE(composer->mentionPickerOpen());
    EXPECT_EQ(fieldText(), u"hey @"_s + agent + u" "_s);
    EXPECT_EQ(field()->property("cursorPosition").toInt(), fieldText().size());

    // One Backspace takes the whole mention with it.
    press(Qt::Key_Backspace);
    EXPECT_EQ(fieldText(), u"hey "_s);
    EXPECT_EQ(composer->text(), u"hey "_s);

    // Quoting the agent puts "@name " in front; cancelling the quote empties the field too.
    const QString quoted = postAgentMessage(u"the tide is low"_s);
    ASSERT_FALSE(quoted.isEmpty());
    composer->setQuote(quoted);
    EXPECT_TRUE(composer->hasQuote());
    EXPECT_EQ(composer->quoteName(), agent);
    EXPECT_EQ(composer->quotePreview(), u"the tide is low"_s);
    EXPECT_EQ(fieldText(), u"@"_s + agent + u" hey "_s);
    press(Qt::Key_Escape);
    EXPECT_FALSE(composer->hasQuote());
    EXPECT_EQ(fieldText(), QString());
    EXPECT_EQ(world->drafts().getChatDraft(groupId), QString());

    // Drafts stay with their conversation.
    type(u"see you at the reef"_s);
    EXPECT_EQ(world->drafts().getChatDraft(groupId), u"see you at the reef"_s);
    openConversation(dmId);
    EXPECT_EQ(fieldText(), QString());
    field()->forceActiveFocus();
    type(u"just us"_s);
    openConversation(groupId);
    EXPECT_EQ(fieldText(), u"see you at the reef"_s);
    EXPECT_EQ(world->drafts().getChatDraft(dmId), u"just us"_s);
    EXPECT_TRUE(noticeTexts().isEmpty()) << noticeTexts().join(u" | "_s).toStdString();

    // A quoted message recalled meanwhile shows as recalled in the quote bar.
    press(Qt::Key_Return);
    clock.advance(1600);
    QString mine;
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& m : controller->session()->messages()) {
            if (m.displayTextPreview.value_or(QString()) == u"see you at the reef"_s)
                mine = m.messageId;
        }
        return !mine.isEmpty();
    }));
    composer->setQuote(mine);
    ASSERT_TRUE(composer->hasQuote());
    EXPECT_FALSE(composer->quoteRecalled());
    EXPECT_EQ(fieldText(), QString()); // the user's own message puts no prefix in front
    controller->recall(mine);
    ASSERT_TRUE(spinUntil([&] { return composer->quoteRecalled(); }));
    EXPECT_EQ(composer->quotePreview(), t(u"chat.quoteRecalled"_s));
}

TEST_F(ComposerScreenTest, PicturesUploadWhileTypingAndGoOutWithTheText) {
    const QList<QUrl> files = {
        picture(u"a.png"_s, 640, 480, Qt::darkCyan), picture(u"b.png"_s, 300, 500, Qt::darkMagenta),
        picture(u"c.png"_s, 64, 64, Qt::red),        picture(u"d.png"_s, 64, 64, Qt::green),
        picture(u"e.png"_s, 64, 64, Qt::blue),       picture(u"f.png"_s, 64, 64, Qt::yellow)};

    // The object storage refuses twice: the upload fails, and so does the send's second try. The
    // send is refused and everything stays.
    ASSERT_EQ(service
                  ->call("POST", u"/__test/fail"_s,
                         {{u"path"_s, u"/oss"_s}, {u"httpStatus"_s, 500}, {u"count"_s, 2}})
                  .status,
              200);
    composer->addFiles({files.at(0)});
    ASSERT_TRUE(spinUntil([&] { return composer->images()->hasFailed(); }));
    type(u"look at this"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !composer->sending(); }));
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.imageUploadFailedBeforeSend"_s)});
    EXPECT_EQ(composer->images()->count(), 1);
    EXPECT_TRUE(composer->images()->hasFailed());
    EXPECT_EQ(fieldText(), u"look at this"_s);

    // Retried, it is ready; a second one joins.
    composer->images()->retryUpload(composer->images()->images().first().id);
    ASSERT_TRUE(spinUntil([&] { return allReady(); }));
    composer->addFiles({files.at(1)});
    EXPECT_EQ(composer->images()->count(), 2);

    // Four picked with two attached: one is taken and the limit is said.
    notices->clear();
    composer->addFiles({files.at(2), files.at(3), files.at(4), files.at(5)});
    EXPECT_EQ(composer->images()->count(), 3);
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.imageLimitReached"_s)});
    composer->images()->removeImage(composer->images()->images().last().id);

    // Two pasted with one free slot: the first is taken, with the limit toast; a paste of plain text
    // is left to the field.
    notices->clear();
    auto* two = new QMimeData; // the clipboard owns it
    two->setUrls({files.at(4), files.at(5)});
    QGuiApplication::clipboard()->setMimeData(two);
    field()->forceActiveFocus();
    const QString typed = fieldText();
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fieldText(), typed); // taken over: nothing inserted
    EXPECT_EQ(composer->images()->count(), 3);
    EXPECT_EQ(composer->images()->images().last().asset.fileName, u"e.png"_s);
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.imageLimitReached"_s)});
    composer->images()->removeImage(composer->images()->images().last().id);
    QMimeData plain;
    plain.setText(u"words"_s);
    EXPECT_FALSE(composer->pasteMimeData(&plain));

    // A file that only looks like a picture fails the paste and adds nothing.
    notices->clear();
    const QString broken = dir.filePath(u"broken.png"_s);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(broken)});
    EXPECT_TRUE(composer->pasteMimeData(&bad));
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.imageReadFailed"_s)});
    EXPECT_EQ(composer->images()->count(), 2);

    // A quote set: the composer as the user sees it before sending.
    const QString quoted = postAgentMessage(u"show me the sunset"_s);
    ASSERT_FALSE(quoted.isEmpty());
    composer->setQuote(quoted);
    ASSERT_TRUE(spinUntil([&] { return allReady(); }));
    QTest::qWait(200);
    EXPECT_TRUE(world->item(u"quoteBar"_s)->isVisible());
    EXPECT_EQ(kiwa::testing::findItems(world->view.rootObject(), u"composerImage"_s).size(), 2);
    EXPECT_TRUE(world->screenshots(u"composer"_s));

    // Enter sends the text with both pictures and the quote; the composer empties.
    field()->forceActiveFocus();
    const QString sentText = fieldText();
    QStringList pictureIds;
    for (const auto& image : composer->images()->images())
        pictureIds << image.id;
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return composer->images()->count() == 0; }));
    EXPECT_EQ(fieldText(), QString());
    EXPECT_FALSE(composer->hasQuote());
    EXPECT_EQ(world->drafts().getChatDraft(groupId), QString());

    // The pictures come back as image messages whose files the service serves.
    QStringList imagePaths;
    ASSERT_TRUE(spinUntil([&] {
        imagePaths.clear();
        bool text = false;
        for (const auto& m : controller->session()->messages()) {
            if (m.messageType == u"IMAGE"_s && m.displayPayload) {
                const QString json = QString::fromUtf8(QJsonDocument(*m.displayPayload).toJson());
                const auto match = QRegularExpression(u"/oss/[^\"]+"_s).match(json);
                if (match.hasMatch())
                    imagePaths << match.captured(0);
            }
            text = text || m.displayTextPreview.value_or(QString()) == sentText.trimmed();
        }
        return imagePaths.size() >= 2 && text;
    }));
    for (const QString& path : imagePaths)
        EXPECT_EQ(service->call("GET", path).status, 200) << path.toStdString();

    // Each was sent under the id the composer gave its picture.
    QStringList imageIds;
    const QJsonArray stored =
        service
            ->call("GET", u"/api/im/conversations/"_s + groupId + u"/messages?limit=20"_s, {}, world->token)
            .data()
            .toObject()
            .value(u"items"_s)
            .toArray();
    for (const QJsonValue& m : stored) {
        if (m.toObject().value(u"messageType"_s).toString() == u"IMAGE"_s)
            imageIds << m.toObject().value(u"clientMessageId"_s).toString();
    }
    ASSERT_EQ(pictureIds.size(), 2);
    EXPECT_TRUE(std::all_of(pictureIds.cbegin(), pictureIds.cend(),
                            [&](const QString& id) { return imageIds.contains(id); }))
        << imageIds.join(u',').toStdString() << " / " << pictureIds.join(u',').toStdString();

    // Uploads are reported either way (the first one was refused), and so is the unreadable paste.
    const auto uploads = world->named(QLatin1String("chat_image_upload"));
    ASSERT_GE(uploads.size(), 3);
    EXPECT_FALSE(uploads.first().props.value(u"success"_s).toBool());
    EXPECT_TRUE(uploads.last().props.value(u"success"_s).toBool());
    EXPECT_EQ(uploads.last().props.value(u"mime_type"_s).toString(), u"image/png"_s);
    const auto failedPicks = world->named(QLatin1String("chat_image_pick_failed"));
    ASSERT_EQ(failedPicks.size(), 1);
    EXPECT_EQ(failedPicks.first().props.value(u"source"_s).toString(), u"paste"_s);
}

TEST_F(ComposerScreenTest, TheQuickBarSwitchesTheAgentsReplyModeAndPutsItBackWhenRefused) {
    const QString before = composer->agentReplyMode();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(composer->canSwitchAgentReplyMode());
    const QString other = before == u"FREE"_s ? u"MENTION_ONLY"_s : u"FREE"_s;
    const QString toast = other == u"FREE"_s ? u"chat.agentModeFreeToast"_s : u"chat.agentModePassiveToast"_s;

    // Shown at once, one switch at a time, confirmed with its toast; the service keeps it.
    ASSERT_TRUE(world->click(world->item(u"agentModeChip"_s)));
    EXPECT_EQ(composer->agentReplyMode(), other);
    EXPECT_FALSE(composer->canSwitchAgentReplyMode());
    ASSERT_TRUE(spinUntil([&] { return notices->size() == 1; }));
    EXPECT_EQ(noticeTexts(), QStringList{world->i18n->t(toast, {{u"name"_s, controller->agentName()}})});
    ASSERT_TRUE(spinUntil([&] { return composer->canSwitchAgentReplyMode(); }));
    world->list().startRefresh();
    ASSERT_TRUE(
        spinUntil([&] { return world->list().status() == messaging::ConversationsStore::Status::Ready; }));
    EXPECT_EQ(composer->agentReplyMode(), other);

    // The service refuses the way back: the old mode returns with the failure toast.
    notices->clear();
    const QString spaceNo = chat->environment->card(groupId).spaceNo;
    ASSERT_EQ(service
                  ->call("POST", u"/__test/fail"_s,
                         {{u"path"_s, u"/api/spaces/"_s + spaceNo + u"/agent/reply-mode"_s},
                          {u"httpStatus"_s, 500}})
                  .status,
              200);
    composer->toggleAgentReplyMode();
    EXPECT_EQ(composer->agentReplyMode(), before);
    ASSERT_TRUE(spinUntil([&] { return notices->size() == 1; }));
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.agentModeFailed"_s)});
    EXPECT_EQ(composer->agentReplyMode(), other);

    // Each tap is reported with its chip, and each switch with its outcome.
    const auto taps = world->named(QLatin1String("chat_quick_bar_click"));
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps.first().props.value(u"chip"_s).toString(), u"agent_mode"_s);
    EXPECT_EQ(taps.first().props.value(u"conversation_id"_s).toString(), groupId);
    const auto results = world->named(QLatin1String("chat_agent_mode_toggle_result"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results.at(0).props.value(u"success"_s).toBool());
    EXPECT_FALSE(results.at(1).props.value(u"success"_s).toBool());
    EXPECT_EQ(results.at(1).props.value(u"to_mode"_s).toString(), before);
}

TEST_F(ComposerScreenTest, AHeldVoiceRecordingIsSentWithTheQuoteAndCanBeTranscribed) {
    FakeMicrophone mic;
    composer->useVoiceBackend(&mic, clock);
    composer->setVoiceMode(true);
    QTest::qWait(50);
    QQuickItem* hold = world->item(u"holdToTalk"_s);
    ASSERT_TRUE(hold && hold->isVisible());

    // A 400 ms press says too short and sends nothing.
    messaging::VoiceRecorder* voice = composer->voice();
    voice->press();
    clock.advance(400);
    voice->release();
    EXPECT_EQ(noticeTexts(), QStringList{t(u"chat.voiceTooShort"_s)});

    // Held for three seconds with a quote: sent as a voice message quoting it; the quote is used up.
    const QString quoted = postAgentMessage(u"sing me something"_s);
    ASSERT_FALSE(quoted.isEmpty());
    composer->setQuote(quoted);
    voice->press();
    clock.advance(3120);
    EXPECT_TRUE(world->item(u"voiceOverlay"_s)->isVisible());
    voice->release();
    EXPECT_FALSE(composer->hasQuote());
    QString voiceId, voicePath;
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& m : controller->session()->messages()) {
            if (m.messageType == u"VOICE"_s && m.quotedMessageId.value_or(QString()) == quoted) {
                voiceId = m.messageId;
                const QString json =
                    QString::fromUtf8(QJsonDocument(m.displayPayload.value_or(QJsonObject())).toJson());
                voicePath = QRegularExpression(u"/oss/[^\"]+"_s).match(json).captured(0);
            }
        }
        return !voiceId.isEmpty();
    }));
    ASSERT_FALSE(voicePath.isEmpty());
    EXPECT_EQ(service->call("GET", voicePath).status, 200);
    // The file is named after the message's client id.
    QString clientId;
    const QJsonArray stored =
        service->call("GET", u"/api/im/conversations/"_s + groupId + u"/messages?limit=5"_s, {}, world->token)
            .data()
            .toObject()
            .value(u"items"_s)
            .toArray();
    for (const QJsonValue& m : stored) {
        if (m.toObject().value(u"messageId"_s).toString() == voiceId)
            clientId = m.toObject().value(u"clientMessageId"_s).toString();
    }
    ASSERT_FALSE(clientId.isEmpty());
    EXPECT_TRUE(voicePath.endsWith(u"/"_s + clientId + u".m4a"_s)) << voicePath.toStdString();

    // Reported: the too-short press, the sent recording and its upload.
    const auto records = world->named(QLatin1String("chat_voice_record"));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).props.value(u"outcome"_s).toString(), u"too_short"_s);
    EXPECT_EQ(records.at(1).props.value(u"outcome"_s).toString(), u"sent"_s);
    EXPECT_EQ(records.at(1).props.value(u"duration_ms"_s).toDouble(), 3000.0);
    const auto uploads = world->named(QLatin1String("chat_voice_upload"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads.first().props.value(u"success"_s).toBool());
    const auto transcript =
        service->call("POST", u"/api/im/messages/"_s + voiceId + u"/transcribe"_s, {}, world->token);
    EXPECT_EQ(transcript.status, 200);
    EXPECT_FALSE(transcript.data().toObject().value(u"text"_s).toString().isEmpty());
}

TEST_F(ComposerScreenTest, PicturesDroppedOnTheChatAreAttached) {
    QMimeData mime;
    mime.setUrls(
        {picture(u"drop-a.png"_s, 120, 90, Qt::darkGreen), picture(u"drop-b.png"_s, 90, 120, Qt::darkBlue)});
    const QPoint middle(world->view.width() / 2, world->view.height() / 3);
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&world->view, &enter);
    QDragMoveEvent move(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&world->view, &move);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&world->view, &drop);
    EXPECT_EQ(composer->images()->count(), 2);
    ASSERT_TRUE(spinUntil([&] { return allReady(); }));
}

// Photos in the actions panel opens the file dialog; the pictures chosen there are attached once it is
// accepted. This machine has no platform dialog, so it is Qt's own: the user types the folder, then
// the two names, and presses Open.
TEST_F(ComposerScreenTest, PhotosAttachesThePicturesChosenInTheFileDialog) {
    const QString folder = dir.filePath(u"album"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {u"album/shell.png"_s, u"album/reef.png"_s})
        picture(name, 120, 90, Qt::darkCyan);

    ASSERT_TRUE(world->click(world->item(u"actionsButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->item(u"panelAlbum"_s)->isVisible(); }));
    ASSERT_TRUE(world->click(world->item(u"panelAlbum"_s)));
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(composer->panel(), QString()) << "the panel closes first";
    auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);

    // The folder typed and Enter: the dialog goes there and stays open.
    name->setFocus();
    QTest::keyClicks(name, folder);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return QDir(dialog->directory()) == QDir(folder); }));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(composer->images()->count(), 0);

    // Both names, then Open: both are attached and upload.
    QTest::keyClicks(name, u"\"shell.png\" \"reef.png\""_s);
    ASSERT_TRUE(spinUntil([&] { return open->isEnabled(); }));
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return composer->images()->count() == 2; }));
    QStringList attached;
    for (const auto& image : composer->images()->images())
        attached << image.asset.fileName;
    attached.sort();
    EXPECT_EQ(attached, (QStringList{u"reef.png"_s, u"shell.png"_s}));
    ASSERT_TRUE(spinUntil([&] { return allReady(); }));
    ASSERT_TRUE(spinUntil([&] { return !dialog || !dialog->isVisible(); }));
}

// Around the composer: a short tap on the list closes the open panel; a long press on someone's avatar
// mentions them; leaving the chat drops the quote but keeps the typed text.
TEST_F(ComposerScreenTest, TheChatAroundTheComposerClosesPanelsMentionsAndDropsTheQuoteOnLeaving) {
    QQuickItem* list = world->item(u"messageList"_s);
    ASSERT_NE(list, nullptr);
    composer->togglePanel(u"actions"_s);
    ASSERT_EQ(composer->panel(), u"actions"_s);
    const QPointF edge = list->mapToScene(QPointF(4, list->height() / 2)); // beside the avatars
    QTest::mouseClick(&world->view, Qt::LeftButton, Qt::NoModifier, edge.toPoint());
    QTest::qWait(20);
    EXPECT_EQ(composer->panel(), QString());

    // The avatar of someone else's row, held: "@name " at the end of the text.
    const QString agentMessage = postAgentMessage(u"hold my avatar"_s);
    ASSERT_FALSE(agentMessage.isEmpty());
    QQuickItem* rowItem = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (rowItem = world->item(u"row_"_s + agentMessage)) != nullptr; }));
    QTest::qWait(100);
    QQuickItem* avatar = kiwa::testing::findItem(rowItem, u"avatar"_s);
    ASSERT_NE(avatar, nullptr);
    field()->forceActiveFocus();
    type(u"hi"_s);
    const QPoint at = avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint();
    QTest::mousePress(&world->view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(1000);
    QTest::mouseRelease(&world->view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(fieldText(), u"hi @"_s + agentLabel() + u" "_s);

    // Leaving: the quote goes, the text stays.
    composer->setQuote(agentMessage);
    ASSERT_TRUE(composer->hasQuote());
    const QString typed = fieldText();
    controller->setActive(false);
    EXPECT_FALSE(composer->hasQuote());
    EXPECT_EQ(fieldText(), typed);
}

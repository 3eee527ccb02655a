// The costume editor drawn offscreen over a real kiwa-service (the demo world): Mika dresses the agent
// of her island with Juno by clicks (a slot tab, a part, taking a worn thing off), saves, and the new
// outfit shows in her island list, in Juno's list and on the agent's rows of the group chat Juno has
// open (pushed over the WebSocket). A refused save alerts and leaves no local memory behind; an island
// that is not there shows only its notice; presets, Random and the none cell act on the outfit.
// Screenshots land in <build>/screenshots/costume-editor-*.png.

#include "chat_world.h"
#include "costume_value.h"
#include "island/costume_editor.h"
#include "island/costume_wardrobe.h"
#include "island/island_module.h"
#include "messaging/chat/chat_screen.h"
#include "profile/profile_store.h"

#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::island::CostumeEditor;
using kiwa::testing::ChatWorld;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

const QString EDITOR_SCREEN = u"qrc:/qt/qml/Kiwa/Island/CostumeEditorScreen.qml"_s;
const QString MIKA = u"13800138000"_s;
const QString JUNO = u"13800138001"_s;

std::optional<QString> agentAvatarIn(const messaging::ConversationsStore& list, const QString& spaceNo) {
    for (const messaging::ConversationGroup& group : list.groups()) {
        if (group.spaceNo != spaceNo)
            continue;
        for (const core::ImParticipantItem& member : group.members) {
            if (member.participantType == u"AI_AGENT"_s)
                return member.avatar;
        }
    }
    return std::nullopt;
}

class CostumeEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        kiwa::testing::ClientWorldOptions options;
        options.desktopShell = true;
        mika = std::make_unique<ScreenWorld>(service, MIKA, core::Clock::system(), options);
        ASSERT_TRUE(mika->ok()) << mika->error.toStdString();
        space = mika->firstSpace();
        spaceNo = space.value(u"spaceNo").toString();
        ASSERT_FALSE(spaceNo.isEmpty());
        // As the island tab leaves it before the editor opens.
        mika->list().startLoad();
        ASSERT_TRUE(
            spinUntil([&] { return mika->list().status() == messaging::ConversationsStore::Status::Ready; }));
    }
    void TearDown() override {
        if (mika)
            mika->clear();
        if (juno)
            juno->clear();
    }

    // Shows the editor for `params` and waits until it knows what it shows.
    void openEditor(const QVariantMap& params) {
        // Without the presets row's nudge, so clicks land where the cells rest.
        mika->view.setInitialProperties({{u"reducedMotion"_s, true}});
        ASSERT_TRUE(mika->show(EDITOR_SCREEN));
        QQuickItem* root = mika->view.rootObject();
        root->setProperty("routeParams", params);
        editor = root->findChild<CostumeEditor*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(spinUntil([&] { return editor->phase() != CostumeEditor::Phase::Starting; }));
        QTest::qWait(50);
    }

    // Clicks a control, brought into view first as the keyboard brings it (focus scrolls the page and
    // the presets row to it).
    bool click(const QString& name) {
        QQuickItem* target = mika->item(name);
        if (target) {
            target->forceActiveFocus();
            QTest::qWait(30);
        }
        return mika->click(target);
    }

    ServiceFixture service;
    std::unique_ptr<ScreenWorld> mika;
    std::unique_ptr<ScreenWorld> juno;
    QJsonObject space;
    QString spaceNo;
    CostumeEditor* editor = nullptr;
};

} // namespace

TEST_F(CostumeEditorTest, AnAgentOutfitSavedInTheEditorReachesBothListsAndTheOtherMembersChat) {
    // Juno has the island's group chat open, her realtime connection up.
    kiwa::testing::ClientWorldOptions options;
    options.desktopShell = true;
    juno = std::make_unique<ScreenWorld>(service, JUNO, core::Clock::system(), options);
    ChatWorld junoChat(*juno);
    ASSERT_TRUE(junoChat.ok()) << junoChat.error.toStdString();
    ASSERT_TRUE(juno->show(kiwa::testing::GROUP_SCREEN));
    juno->view.rootObject()->setProperty("routeParams", QVariantMap{{u"conversationId"_s, junoChat.groupId}});
    auto* chat = qobject_cast<messaging::ChatScreen*>(
        juno->view.rootObject()->property("controller").value<QObject*>());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(spinUntil([&] { return chat->phase() == messaging::ChatScreen::Phase::Ready; }));
    ASSERT_EQ(
        service
            .call("POST", u"/__test/post-message"_s,
                  {{u"conversationId"_s, junoChat.groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, u"Ahoy"_s}})
            .body.value(u"code")
            .toInt(-1),
        0);

    const QString before = agentAvatarIn(mika->list(), spaceNo).value_or(QString());
    ASSERT_TRUE(costume::isCostumeValue(before)) << before.toStdString();
    openEditor({{u"spaceNo"_s, spaceNo}, {u"target"_s, u"ai"_s}, {u"initial"_s, before}});
    ASSERT_EQ(editor->phase(), CostumeEditor::Phase::Ready);
    EXPECT_EQ(editor->costume(), costume::canonicalCostumeText(before).value_or(QString()));

    // A new hat, and the held thing taken off from the worn row.
    costume::Costume expected = *costume::decodeCostume(before);
    ASSERT_TRUE(click(u"slotTab_hat"_s));
    ASSERT_TRUE(click(u"part_h06"_s));
    expected.wear(u"h06"_s);
    ASSERT_FALSE(expected.part(u"held").isEmpty());
    ASSERT_TRUE(click(u"worn_"_s + expected.part(u"held")));
    expected.takeOff(u"held");
    const QString outfit = costume::encodeCostume(expected);
    ASSERT_EQ(editor->costume(), outfit);
    ASSERT_TRUE(spinUntil([&] { return mika->item(u"stageOctopus"_s)->property("ready").toBool(); }));
    mika->item(u"costumePage"_s)->setProperty("contentY", 0);
    EXPECT_TRUE(mika->screenshots(u"costume-editor"_s));
    // A wide window puts the stage beside the wardrobe.
    mika->view.resize(1100, 760);
    QTest::qWait(100);
    EXPECT_TRUE(mika->screenshots(u"costume-editor-wide"_s));
    mika->view.resize(560, 820);

    ASSERT_TRUE(click(u"saveButton"_s));
    ASSERT_TRUE(spinUntil([&] { return mika->toast.message() == u"All dressed up!"_s; }));
    EXPECT_FALSE(mika->alerts.visible());
    EXPECT_EQ(agentAvatarIn(mika->list(), spaceNo), outfit);
    // The service has it, and pushes it to the other member: her list and her open chat follow.
    EXPECT_TRUE(spinUntil([&] { return agentAvatarIn(juno->list(), spaceNo) == outfit; }));
    EXPECT_TRUE(spinUntil([&] {
        for (int i = 0; i < chat->messages()->count(); ++i) {
            const auto& row = chat->messages()->row(i);
            if (row.isAgent && row.avatar == outfit)
                return true;
        }
        return false;
    }));
    // The list refreshed from the service keeps it, and the memory confirmed it.
    island::CostumeWardrobe& wardrobe = mika->client.island->wardrobe();
    EXPECT_TRUE(spinUntil([&] {
        const auto entry = wardrobe.memory().entry(spaceNo, u"ai"_s);
        return entry && entry->v == outfit && entry->base == outfit;
    }));
}

TEST_F(CostumeEditorTest, ARefusedSaveAlertsStaysAndRemembersNothing) {
    openEditor({{u"spaceNo"_s, spaceNo},
                {u"target"_s, u"ai"_s},
                {u"initial"_s, agentAvatarIn(mika->list(), spaceNo).value_or(QString())}});
    ASSERT_TRUE(click(u"preset_captain"_s));
    ASSERT_TRUE(mika->failNext(u"/api/spaces/"_s + spaceNo + u"/agent"_s));
    ASSERT_TRUE(click(u"saveButton"_s));
    ASSERT_TRUE(spinUntil([&] { return mika->alerts.visible(); }));
    EXPECT_EQ(mika->alerts.title(), u"Save failed — try again"_s);
    EXPECT_FALSE(editor->saving());
    EXPECT_EQ(mika->toast.message(), QString());
    EXPECT_FALSE(mika->client.island->wardrobe().memory().entry(spaceNo, u"ai"_s).has_value());
    EXPECT_NE(agentAvatarIn(mika->list(), spaceNo), editor->costume());
}

TEST_F(CostumeEditorTest, PresetsRandomAndTheNoneCellActOnTheOutfit) {
    openEditor({{u"spaceNo"_s, spaceNo}, {u"target"_s, u"me"_s}});
    ASSERT_EQ(editor->phase(), CostumeEditor::Phase::Ready);
    // Without a saved or given outfit it starts from a preset, remembered as the starting point.
    EXPECT_TRUE(costume::presetIdOf(editor->costume()).has_value()) << editor->costume().toStdString();
    EXPECT_EQ(mika->client.island->wardrobe().memory().loadCostumeEditorInitial(spaceNo, u"me"_s),
              editor->costume());

    ASSERT_TRUE(click(u"preset_detective"_s));
    int marked = 0;
    for (const QVariant& preset : editor->presets()) {
        const QVariantMap p = preset.toMap();
        marked += p.value(u"selected"_s).toBool();
        EXPECT_EQ(p.value(u"selected"_s).toBool(), p.value(u"id"_s) == u"detective"_s);
    }
    EXPECT_EQ(marked, 1);

    // The glasses slot's first cell takes the glasses off; the body has no such cell.
    ASSERT_TRUE(click(u"slotTab_glasses"_s));
    ASSERT_TRUE(click(u"part_none"_s));
    EXPECT_EQ(costume::decodeCostume(editor->costume())->part(u"glasses"), QString());
    ASSERT_TRUE(click(u"slotTab_body"_s));
    EXPECT_EQ(mika->item(u"part_none"_s), nullptr);
    ASSERT_TRUE(click(u"part_c03"_s));
    EXPECT_EQ(costume::decodeCostume(editor->costume())->part(u"body"), u"c03"_s);

    ASSERT_TRUE(click(u"randomButton"_s));
    const auto random = costume::decodeCostume(editor->costume());
    ASSERT_TRUE(random.has_value());
    EXPECT_FALSE(random->part(u"expression").isEmpty()); // body and face are always drawn
    // Keyboard: Tab reaches the cells and Space activates them.
    mika->item(u"preset_princess"_s)->forceActiveFocus();
    mika->press(Qt::Key_Space);
    EXPECT_EQ(costume::presetIdOf(editor->costume()), std::optional<std::string_view>("princess"));
}

TEST_F(CostumeEditorTest, AnIslandThatIsNotThereShowsOnlyItsNotice) {
    openEditor({{u"spaceNo"_s, u"999999"_s}, {u"target"_s, u"me"_s}});
    EXPECT_EQ(editor->phase(), CostumeEditor::Phase::Missing);
    QQuickItem* notice = mika->item(u"missingIsland"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->property("text").toString(), u"Island not found — go back to chat and try again"_s);
    EXPECT_FALSE(mika->item(u"saveButton"_s)->isVisible());
    EXPECT_FALSE(mika->item(u"costumePage"_s)->isVisible());
}

TEST_F(CostumeEditorTest, TheProfileLookIsSavedAsTheProfilePicture) {
    openEditor({{u"target"_s, u"profile"_s}});
    ASSERT_EQ(editor->phase(), CostumeEditor::Phase::Ready); // needs no island
    ASSERT_TRUE(click(u"preset_popstar"_s));
    const QString outfit = editor->costume();
    ASSERT_TRUE(click(u"saveButton"_s));
    ASSERT_TRUE(spinUntil([&] { return mika->toast.message() == u"All dressed up!"_s; }));
    const QJsonObject me = service.call("GET", u"/api/me/profile"_s, {}, mika->token).data().toObject();
    EXPECT_EQ(me.value(u"avatar").toString(), outfit);
    const auto& profile = mika->client.session->profile().profile();
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->avatar.value_or(QString()), outfit);
    // The island memory is for island looks only.
    EXPECT_FALSE(mika->client.island->wardrobe().memory().entry(spaceNo, u"me"_s).has_value());
}

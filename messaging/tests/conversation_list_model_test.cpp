// The card model: what a row shows, and that changes arrive row by row (never as a reset), checked
// by Qt's model tester on every change.

#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "support.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using kiwa::core::VirtualClock;
using Role = ConversationListModel::Role;

namespace {

QString at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Counts every structural signal of a model.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel* model)
        : dataChanged(model, &QAbstractItemModel::dataChanged)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , moved(model, &QAbstractItemModel::rowsMoved)
        , reset(model, &QAbstractItemModel::modelReset)
        , layout(model, &QAbstractItemModel::layoutChanged) {}
    void clear() {
        for (QSignalSpy* s : {&dataChanged, &inserted, &removed, &moved, &reset, &layout})
            s->clear();
    }
    // Rows named by the dataChanged signals, one entry per signal: "first-last".
    QStringList changedRanges() const {
        QStringList out;
        for (const QList<QVariant>& args : dataChanged)
            out << QStringLiteral("%1-%2")
                       .arg(args[0].toModelIndex().row())
                       .arg(args[1].toModelIndex().row());
        return out;
    }
    QSignalSpy dataChanged, inserted, removed, moved, reset, layout;
};

class CardModel : public ::testing::Test {
protected:
    void SetUp() override {
        ConversationsStoreConfig config;
        config.userNo = [] { return QStringLiteral("10000001"); };
        config.nowMs = [this] { return clock.now(); };
        store = std::make_unique<ConversationsStore>(config);
        model = std::make_unique<ConversationListModel>(*store, drafts, englishText, clock,
                                                        QStringLiteral("en-US"));
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        spies = std::make_unique<ModelSignals>(model.get());
    }

    QString value(int row, Role role) const { return model->data(model->index(row), role).toString(); }
    QStringList keys() const {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->row(i).key;
        return out;
    }

    VirtualClock clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0)).toMSecsSinceEpoch()};
    ChatDraftStore drafts;
    std::unique_ptr<ConversationsStore> store;
    std::unique_ptr<ConversationListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSignals> spies;
};

} // namespace

TEST_F(CardModel, RowsShowEverythingACardDraws) {
    const qint64 now = clock.now();
    ConversationGroup named = withDm(entry(QStringLiteral("g1"), at(now - 3600'000), 120), 7,
                                     at(now - 86400'000), QStringLiteral("[voice]"));
    named.lastMessagePreview = QStringLiteral("[image]");
    ConversationGroup blank = entry(QStringLiteral("g2"), at(now - 7200'000));
    blank.displayName = QStringLiteral("   ");
    blank.members.removeAt(1); // the partner left
    blank.members.last().displayName = QStringLiteral(" ");
    ConversationGroup pending = entry(QStringLiteral("g3"), std::nullopt, 0, at(now - 10 * 86400'000));
    pending.status = QStringLiteral("PENDING");
    pending.members.removeAt(1);
    pending.pendingPartnerAvatar = QStringLiteral("octo:mint");
    ConversationGroup archived = archivedEntry(QStringLiteral("g4"));
    archived.displayName.clear();
    archived.lastMessagePreview = QStringLiteral("[voice]");
    store->applyLoadedGroups({pending, archived, blank, named});

    EXPECT_EQ(spies->inserted.count(), 1);
    EXPECT_EQ(spies->reset.count(), 0);
    ASSERT_EQ(keys(), (QStringList{QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3"),
                                   QStringLiteral("g4")}));

    EXPECT_EQ(value(0, Role::RowKindRole), QStringLiteral("active"));
    EXPECT_EQ(value(0, Role::TitleRole), QStringLiteral("Island g1"));
    EXPECT_EQ(value(0, Role::PreviewRole), QStringLiteral("[Photo]"));
    EXPECT_EQ(value(0, Role::TimeLabelRole), QStringLiteral("11:00"));
    EXPECT_EQ(value(0, Role::UnreadLabelRole), QStringLiteral("99+"));
    EXPECT_EQ(value(0, Role::ServerIndexRole), QStringLiteral("2")); // third active card from the service
    EXPECT_EQ(value(0, Role::AccentIndexRole), QStringLiteral("2"));
    EXPECT_EQ(value(0, Role::PartnerAvatarRole), QStringLiteral("octo:coral"));
    EXPECT_EQ(value(0, Role::PartnerInitialRole), QStringLiteral("J"));
    EXPECT_EQ(value(0, Role::AgentAvatarRole), QStringLiteral("octo:violet"));
    EXPECT_TRUE(model->data(model->index(0), Role::HasDirectAiRole).toBool());
    EXPECT_EQ(value(0, Role::DmConversationIdRole), QStringLiteral("dm-g1"));
    EXPECT_EQ(value(0, Role::DmTitleRole), QStringLiteral("Dezo"));
    EXPECT_EQ(value(0, Role::DmPreviewRole), QStringLiteral("[Voice message]"));
    EXPECT_EQ(value(0, Role::DmTimeLabelRole), QStringLiteral("Yesterday 12:00"));
    EXPECT_EQ(value(0, Role::DmUnreadLabelRole), QStringLiteral("7"));
    EXPECT_EQ(value(0, Role::DraftPrefixRole), QString());

    EXPECT_EQ(value(1, Role::TitleRole), QStringLiteral("Dezo · Our Island"));
    EXPECT_TRUE(model->data(model->index(1), Role::PartnerLeftRole).toBool());
    EXPECT_FALSE(model->data(model->index(1), Role::HasPartnerRole).toBool());
    EXPECT_EQ(value(1, Role::PreviewRole), QStringLiteral("Say something to get started"));
    EXPECT_EQ(value(1, Role::UnreadLabelRole), QString());
    EXPECT_FALSE(model->data(model->index(1), Role::HasDirectAiRole).toBool());

    EXPECT_FALSE(model->data(model->index(2), Role::PartnerLeftRole).toBool());
    EXPECT_TRUE(model->data(model->index(2), Role::HasPartnerRole).toBool());
    EXPECT_EQ(value(2, Role::PartnerAvatarRole), QStringLiteral("octo:mint"));
    EXPECT_EQ(value(2, Role::PartnerInitialRole), QString());
    EXPECT_EQ(value(2, Role::TimeLabelRole), QString()); // no message yet

    EXPECT_EQ(value(3, Role::RowKindRole), QStringLiteral("archived"));
    EXPECT_EQ(value(3, Role::TitleRole), QStringLiteral("Archived island"));
    EXPECT_EQ(value(3, Role::PreviewRole), QStringLiteral("[voice]")); // shown raw
    EXPECT_FALSE(model->data(model->index(3), Role::HasUnreadRole).toBool());

    const QHash<int, QByteArray> names = model->roleNames();
    EXPECT_EQ(names.value(Role::DmDraftPrefixRole), QByteArray("dmDraftPrefix"));
    EXPECT_EQ(names.size(), Role::HasUnreadRole - Role::RowKindRole + 1);
}

TEST_F(CardModel, OneConversationUpdateIsOneRow) {
    const qint64 now = clock.now();
    QList<ConversationGroup> groups;
    for (int i = 0; i < 6; ++i)
        groups.append(withDm(entry(QStringLiteral("g%1").arg(i), at(now - (i + 1) * 60'000))));
    store->applyLoadedGroups(groups);
    ASSERT_EQ(keys().first(), QStringLiteral("g0"));
    spies->clear();

    // A new unread count on a card that keeps its place: one dataChanged of that one row.
    groups[3].unreadCount = 2;
    store->applyLoadedGroups(groups);
    EXPECT_EQ(spies->changedRanges(), QStringList{QStringLiteral("3-3")});
    EXPECT_EQ(value(3, Role::UnreadLabelRole), QStringLiteral("2"));
    EXPECT_EQ(spies->moved.count() + spies->inserted.count() + spies->removed.count(), 0);
    EXPECT_EQ(spies->reset.count() + spies->layout.count(), 0);
    spies->clear();

    // A message in the private chat of the fifth card: it moves to the top in one move, one row changes.
    groups[4].directAi->lastMessageAt = at(now);
    groups[4].directAi->unreadCount = 1;
    store->applyLoadedGroups(groups);
    EXPECT_EQ(spies->moved.count(), 1);
    EXPECT_EQ(spies->moved.at(0).at(1).toInt(), 4); // from row 4
    EXPECT_EQ(spies->moved.at(0).at(4).toInt(), 0); // to the top
    EXPECT_EQ(spies->changedRanges(), QStringList{QStringLiteral("0-0")});
    EXPECT_EQ(keys().first(), QStringLiteral("g4"));
    EXPECT_EQ(spies->reset.count() + spies->inserted.count() + spies->removed.count(), 0);
    spies->clear();

    // The same answer again changes nothing.
    store->applyLoadedGroups(groups);
    EXPECT_EQ(spies->dataChanged.count() + spies->moved.count(), 0);

    // A card that falls back to the end is one move as well.
    groups[0].lastMessageAt = at(now - 3600'000);
    store->applyLoadedGroups(groups);
    EXPECT_EQ(spies->moved.count(), 1);
    EXPECT_EQ(spies->changedRanges(), QStringList{QStringLiteral("5-5")});
    EXPECT_EQ(keys().last(), QStringLiteral("g0"));
}

TEST_F(CardModel, DraftsBumpsAndTimeChangeRowsInPlace) {
    const qint64 now = clock.now();
    store->applyLoadedGroups({withDm(entry(QStringLiteral("a"), at(now - 60'000))),
                              withDm(entry(QStringLiteral("b"), at(now - 120'000)))});
    spies->clear();

    drafts.setDraft(QStringLiteral("dm-b"), QStringLiteral("see you"));
    EXPECT_EQ(spies->changedRanges(), QStringList{QStringLiteral("1-1")});
    EXPECT_EQ(value(1, Role::DmDraftPrefixRole), QStringLiteral("[Draft]"));
    EXPECT_EQ(value(1, Role::DmDraftTextRole), QStringLiteral("see you"));
    EXPECT_EQ(value(1, Role::DraftPrefixRole), QString());
    drafts.setDraft(QStringLiteral("dm-b"), QStringLiteral("  "));
    EXPECT_EQ(value(1, Role::DmDraftPrefixRole), QString());
    spies->clear();

    // Sending from this device lifts the card before the service knows.
    store->bumpLastMessageAt(QStringLiteral("dm-b"));
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(spies->moved.count(), 1);
    EXPECT_EQ(spies->dataChanged.count(), 0);
    spies->clear();

    // A day later the labels read "Yesterday": every row changes, still no reset.
    clock.advance(24 * 3600'000);
    model->refreshNow();
    EXPECT_EQ(value(1, Role::TimeLabelRole), QStringLiteral("Yesterday 11:59"));
    EXPECT_EQ(spies->changedRanges(), QStringList{QStringLiteral("0-1")});
    EXPECT_EQ(spies->reset.count(), 0);

    model->setLocale(QStringLiteral("zh-CN"));
    EXPECT_EQ(value(1, Role::TimeLabelRole), QStringLiteral("昨天 11:59"));
}

TEST_F(CardModel, RandomChangesKeepRowsInDisplayOrder) {
    QRandomGenerator random(20260304);
    const qint64 now = clock.now();
    QList<ConversationGroup> all;
    int nextId = 0;
    auto make = [&] {
        ConversationGroup g =
            entry(QStringLiteral("c%1").arg(nextId++), at(now - random.bounded(50) * 60'000));
        return random.bounded(3) == 0 ? withDm(g, 0, at(now - random.bounded(50) * 60'000)) : g;
    };
    for (int i = 0; i < 12; ++i)
        all.append(make());

    for (int step = 0; step < 300; ++step) {
        switch (random.bounded(6)) {
        case 0:
            all.insert(random.bounded(int(all.size()) + 1), make());
            break;
        case 1:
            if (!all.isEmpty())
                all.removeAt(random.bounded(int(all.size())));
            break;
        case 2:
            if (!all.isEmpty())
                all[random.bounded(int(all.size()))].archived = random.bounded(2) == 0;
            break;
        case 3:
            if (!all.isEmpty())
                store->bumpLastMessageAt(all[random.bounded(int(all.size()))].conversationId);
            break;
        default:
            for (int k = random.bounded(4); k >= 0 && !all.isEmpty(); --k) {
                ConversationGroup& g = all[random.bounded(int(all.size()))];
                g.lastMessageAt = at(now - random.bounded(50) * 60'000);
                g.unreadCount = random.bounded(3);
            }
        }
        clock.advance(1000);
        store->applyLoadedGroups(all);

        QStringList expected;
        for (const ConversationGroup& g : sortGroupsForDisplay(store->groups(), store->localBumps()))
            expected << g.conversationId;
        for (const ConversationGroup& g : store->archivedGroups())
            expected << g.conversationId;
        ASSERT_EQ(keys(), expected) << "step " << step;
        for (int row = 0; row < model->rowCount(); ++row)
            ASSERT_EQ(model->row(row).unreadCount,
                      (model->row(row).archived ? store->archivedGroups()
                                                : store->groups())[model->row(row).serverIndex]
                          .unreadCount);
    }
    EXPECT_EQ(spies->reset.count(), 0);
    EXPECT_EQ(spies->layout.count(), 0);
}

TEST_F(CardModel, SignOutRemovesRowsAndLocateCyclesUnread) {
    const qint64 now = clock.now();
    store->applyLoadedGroups(
        {entry(QStringLiteral("a"), at(now - 1000), 1), withDm(entry(QStringLiteral("b"), at(now - 2000)), 2),
         entry(QStringLiteral("c"), at(now - 3000)), entry(QStringLiteral("d"), at(now - 4000), 5)});
    QSignalSpy located(model.get(), &ConversationListModel::locateRequested);
    QList<int> rows;
    for (int i = 0; i < 4; ++i)
        rows << model->locateNextUnread();
    EXPECT_EQ(rows, (QList<int>{0, 1, 3, 0}));
    EXPECT_EQ(located.count(), 4);

    store->markConversationRead(QStringLiteral("a"));
    store->markConversationRead(QStringLiteral("dm-b"));
    store->markConversationRead(QStringLiteral("d"));
    EXPECT_EQ(model->locateNextUnread(), -1); // nothing unread: back to the top

    spies->clear();
    store->followUser(QStringLiteral("someone-else"));
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(spies->removed.count(), 1);
    EXPECT_EQ(spies->reset.count(), 0);
}

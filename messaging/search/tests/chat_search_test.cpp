// One chat's search in virtual time, with the service's search played by a stand-in whose answers
// arrive after chosen delays: the debounce, late answers dropped, paging, failures and retry, and the
// cache's hits shown first and merged with the service's by message id.

#include "core/clock.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/search/chat_search.h"
#include "messaging/search/search_environment.h"
#include "messaging/search/search_rules.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::StringLiterals;
using kiwa::core::Error;
using kiwa::core::ImMessage;
using kiwa::core::ImMessagePage;
using kiwa::core::Result;

namespace {

const QString C = u"conv-1"_s;

// The id is derived from the seq ("m98" for seq 98), so two lines with the same seq count as the
// same message when results are merged by id.
ImMessage line(double seq, const QString& text) {
    ImMessage m;
    m.messageId = u"m%1"_s.arg(seq);
    m.conversationId = C;
    m.conversationSeq = seq;
    m.messageType = u"TEXT"_s;
    m.displayStatus = u"NORMAL"_s;
    m.displayPayload = QJsonObject{{u"text"_s, text}};
    return m;
}

// What the search sent on one call: the keyword as sent, the page cursor and the page size.
struct Call {
    QString keyword;
    std::optional<double> beforeSeq, limit;
};

// The service as the search sees it: every call is noted; the answer for a keyword (and cursor) comes
// after its delay in virtual time.
struct FakeService {
    kiwa::core::VirtualClock& clock;
    QList<Call> calls;
    QHash<QString, qint64> delays;                 // by keyword; 50 ms when absent
    QHash<QString, Result<ImMessagePage>> answers; // by "keyword" or "keyword@beforeSeq"

    // The call is noted before the sleep, so a request shows in `calls` as soon as it is sent
    // rather than when it is answered. A keyword with no answer set gets an empty page with
    // hasMore false.
    static QCoro::Task<Result<ImMessagePage>> answer(FakeService* self, QString keyword,
                                                     kiwa::core::ImMessagePageQuery query) {
        self->calls.append({keyword, query.beforeSeq, query.limit});
        const QString key = query.beforeSeq ? keyword + u"@"_s + QString::number(*query.beforeSeq) : keyword;
        co_await self->clock.sleep(self->delays.value(keyword, 50));
        co_return self->answers.value(key, Result<ImMessagePage>(ImMessagePage{}));
    }
};

// hasMore follows from whether a cursor is given, the way the search reads a page.
ImMessagePage page(QList<ImMessage> items, std::optional<QString> cursor = std::nullopt) {
    ImMessagePage p;
    p.items = std::move(items);
    p.hasMore = cursor.has_value();
    p.nextCursor = cursor;
    return p;
}

QList<double> shownSeqs(ChatSearch& search) {
    QList<double> out;
    for (const SearchResultRow& r : search.results()->rows())
        out.append(r.message.conversationSeq);
    return out;
}

struct ChatSearchFixture : ::testing::Test {
    kiwa::core::VirtualClock clock;
    FakeService service{clock};
    QTemporaryDir dir;
    MessageCacheStore cache;
    std::unique_ptr<MessageCachePersistence> disk;
    ChatJumpIntentStore jumps;
    std::unique_ptr<SearchEnvironment> env;
    std::unique_ptr<ChatSearch> search;

    void SetUp() override {
        // Persistence is set up in a temporary directory so the local index is real but leaves
        // nothing behind.
        disk = std::make_unique<MessageCachePersistence>(cache, dir.path());
        disk->followUser(u"1001"_s);
        // No api and no navigator are set, so ensureParticipants returns at once and opening a
        // result only records the jump.
        SearchDeps deps;
        deps.clock = &clock;
        deps.cache = &cache;
        deps.persistence = disk.get();
        deps.jumpIntent = &jumps;
        deps.searchService = [this](QString, QString keyword, kiwa::core::ImMessagePageQuery query) {
            return FakeService::answer(&service, std::move(keyword), query);
        };
        env = std::make_unique<SearchEnvironment>(std::move(deps));
        // With a null owner, the unique_ptr is what owns the search.
        search.reset(env->createChatSearch(C, true, nullptr));
    }
};

} // namespace

// Each keystroke restarts the debounce. "ab" waits one millisecond short of it, and is then
// cleared, so nothing is ever sent.
TEST_F(ChatSearchFixture, ClearingTheFieldWithinTheDebounceSendsNothingAndShowsTheIdleHints) {
    search->setKeyword(u"a"_s);
    clock.advance(100);
    search->setKeyword(u"ab"_s);
    clock.advance(SEARCH_DEBOUNCE_MS - 1);
    search->setKeyword(u""_s);
    clock.advance(5000);
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(search->status(), ChatSearch::Idle);
    EXPECT_EQ(search->results()->count(), 0);

    // A pause of the full debounce sends the trimmed keyword once, with the page size.
    search->setKeyword(u"  ab "_s);
    // A pause of exactly the debounce is enough to send the request.
    clock.advance(SEARCH_DEBOUNCE_MS);
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].keyword, u"ab"_s);
    EXPECT_EQ(service.calls[0].limit, SEARCH_PAGE_SIZE);
    EXPECT_FALSE(service.calls[0].beforeSeq.has_value());
}

TEST_F(ChatSearchFixture, AnAnswerForAKeywordTypedOverOrClearedIsIgnored) {
    service.delays.insert(u"a"_s, 2000);
    service.answers.insert(u"a"_s, page({line(7, u"a stale answer"_s)}));
    service.answers.insert(u"ab"_s, page({line(5, u"ab is the one"_s)}));
    search->setKeyword(u"a"_s);
    // "a" is sent at 300 ms and its answer is due 2000 ms later.
    clock.advance(SEARCH_DEBOUNCE_MS); // "a" asked, answer due in 2 s
    search->setKeyword(u"ab"_s);
    // "ab" is sent 300 ms after it is typed and answers 50 ms later, long before the answer for
    // "a".
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    ASSERT_EQ(search->status(), ChatSearch::Ready);
    EXPECT_EQ(shownSeqs(*search), QList<double>{5});
    clock.advance(3000); // "a" answers now
    EXPECT_EQ(shownSeqs(*search), QList<double>{5});

    // Cleared while "ab" is on its way: it stays idle; so does a closed screen.
    service.delays.insert(u"ab"_s, 1000);
    // Retry sends "ab" again, now answered after 1000 ms. Clearing the field before then makes
    // that answer count for nothing.
    search->retry();
    search->setKeyword(QString());
    clock.advance(2000);
    EXPECT_EQ(search->status(), ChatSearch::Idle);
    EXPECT_EQ(search->results()->count(), 0);
    search->setKeyword(u"ab"_s);
    clock.advance(SEARCH_DEBOUNCE_MS);
    // A closed search takes no further answers: it stays Searching with no rows, rather than going
    // Ready.
    search->close();
    clock.advance(2000);
    EXPECT_EQ(search->status(), ChatSearch::Searching);
    EXPECT_EQ(search->results()->count(), 0);
}

TEST_F(ChatSearchFixture, PagesFollowTheCursorAndAFailedPageChangesNothing) {
    service.answers.insert(u"tide"_s, page({line(90, u"tide 90"_s), line(80, u"tide 80"_s)}, u"80"_s));
    service.answers.insert(u"tide@80"_s, Result<ImMessagePage>(Error::apiResponse(500, u"busy"_s, {})));
    search->setKeyword(u"tide"_s);
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    ASSERT_EQ(search->status(), ChatSearch::Ready);
    EXPECT_TRUE(search->hasMore());
    // The cursor is read from the page's nextCursor "80".
    EXPECT_EQ(search->cursor(), 80);

    search->loadMore();
    // A second loadMore while one page is in flight sends nothing, hence two calls in all.
    search->loadMore(); // one at a time
    clock.advance(50);
    ASSERT_EQ(service.calls.size(), 2);
    EXPECT_EQ(service.calls[1].beforeSeq, 80);
    // The failed page leaves the rows, hasMore and Ready as they were, so loadMore can try the
    // same cursor again.
    EXPECT_EQ(shownSeqs(*search), (QList<double>{90, 80}));
    EXPECT_TRUE(search->hasMore());
    EXPECT_EQ(search->status(), ChatSearch::Ready);

    service.answers.insert(u"tide@80"_s, page({line(40, u"tide 40"_s)}));
    search->loadMore();
    clock.advance(50);
    EXPECT_EQ(shownSeqs(*search), (QList<double>{90, 80, 40}));
    EXPECT_FALSE(search->hasMore());
    // The last page had no cursor, so a further loadMore sends nothing and the count stays at 3.
    search->loadMore();
    EXPECT_EQ(service.calls.size(), 3);
}

TEST_F(ChatSearchFixture, AFailureShowsItsDetailAndRetrySearchesAgain) {
    service.answers.insert(u"reef"_s, Result<ImMessagePage>(Error::apiResponse(40013, u"too fast"_s, {})));
    search->setKeyword(u"reef"_s);
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    EXPECT_EQ(search->status(), ChatSearch::Error);
    EXPECT_EQ(search->errorDetail(), u"40013 · too fast"_s);

    service.answers.insert(u"reef"_s, page({line(3, u"reef walk"_s)}));
    search->retry();
    // Retry goes Searching and clears the detail at once, before any answer.
    EXPECT_EQ(search->status(), ChatSearch::Searching);
    EXPECT_EQ(search->errorDetail(), QString());
    clock.advance(50);
    EXPECT_EQ(search->status(), ChatSearch::Ready);
    EXPECT_EQ(shownSeqs(*search), QList<double>{3});
}

TEST_F(ChatSearchFixture, CachedHitsShowAtOnceThenMergeWithTheServicesWithoutDuplicates) {
    // Seeded in the cache, so the local hits come from the index rather than from the service.
    cache.seed(C, {line(96, u"Kelp at noon"_s), line(97, u"nothing here"_s), line(98, u"more KELP"_s)},
               false);
    search->setKeyword(u"kelp"_s);
    // Cached hits appear before the debounce ends, newest first; 97 is left out because it does
    // not contain the keyword.
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(search->status(), ChatSearch::Searching);
    EXPECT_EQ(shownSeqs(*search), (QList<double>{98, 96}));
    const auto first = search->results()->rows().first().segments;
    // "more KELP" splits into plain "more " and hit "KELP".
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].toMap().value(u"text"_s).toString(), u"KELP"_s);

    service.answers.insert(
        u"kelp"_s, page({line(98, u"more KELP"_s), line(96, u"Kelp at noon"_s), line(12, u"old kelp"_s)}));
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    EXPECT_EQ(search->status(), ChatSearch::Ready);
    // 98 and 96 come back from the service as well, but they are shown once each because rows are
    // merged by message id.
    EXPECT_EQ(shownSeqs(*search), (QList<double>{98, 96, 12}));

    // With the service unreachable the cached hits stay; without any, the error shows.
    service.answers.insert(u"kelp"_s, Result<ImMessagePage>(Error::network(u"offline"_s)));
    search->retry();
    clock.advance(50);
    EXPECT_EQ(search->status(), ChatSearch::Ready);
    EXPECT_EQ(shownSeqs(*search), (QList<double>{98, 96}));
    // No cached message contains "noon tide" as a whole, so there is nothing local to fall back on
    // and the error shows.
    service.answers.insert(u"noon tide"_s, Result<ImMessagePage>(Error::network(u"offline"_s)));
    search->setKeyword(u"noon tide"_s);
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    EXPECT_EQ(search->status(), ChatSearch::Error);
    EXPECT_EQ(search->errorDetail(), u"offline"_s);
}

TEST_F(ChatSearchFixture, OpeningAResultRecordsTheJump) {
    service.answers.insert(u"tide"_s, page({line(90, u"tide 90"_s), line(80, u"tide 80"_s)}));
    search->setKeyword(u"tide"_s);
    clock.advance(SEARCH_DEBOUNCE_MS + 50);
    // Row 1 is the second result, seq 80.
    search->openResult(1);
    ASSERT_TRUE(jumps.intent().has_value());
    EXPECT_EQ(jumps.intent()->conversationId, C);
    EXPECT_EQ(jumps.intent()->seq, 80);
}

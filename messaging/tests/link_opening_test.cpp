// Opening message links: which hosts are trusted, and the tap → warning → service check → browser flow
// with a scripted check in virtual time (the 15 s limit never sleeps).

#include "clock.h"
#include "messaging/rows/link_opening.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;
using kiwa::core::Error;
using kiwa::core::ImLinkCheckResponse;
using kiwa::core::MarketRegion;
using kiwa::core::Result;
using kiwa::core::VirtualClock;

namespace {

TEST(TrustedHost, SuffixOrSubdomainOnlyAfterCleaning) {
    const QStringList suffixes{u"kiwa.cn"_s, u"Kiwa.Chat"_s};
    const struct {
        QString host;
        bool trusted;
    } cases[] = {
        {u"kiwa.cn"_s, true},
        {u"www.kiwa.cn"_s, true},
        {u"a.b.kiwa.chat"_s, true},
        {u"  WWW.Kiwa.CN  "_s, true},
        {u"kiwa.cn:8443"_s, true},
        {u"kiwa.cn."_s, true},
        {u"help.kiwa.chat.:443"_s, true},
        {u"evilkiwa.cn"_s, false},
        {u"evilkiwa.chat"_s, false},
        {u"kiwa.cn.evil.example"_s, false},
        {u"cn"_s, false},
        {u""_s, false},
        {u".kiwa.cn"_s, false},
        {u"a..kiwa.cn"_s, false},
        {u"kiwa.cn.."_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTrustedHost(c.host, suffixes), c.trusted) << c.host.toStdString();
    // With no suffixes at all, even a host that would otherwise match is refused.
    EXPECT_FALSE(isTrustedHost(u"kiwa.cn"_s, {}));
    EXPECT_FALSE(isTrustedHost(u"kiwa.cn"_s, {u""_s, u".cn"_s}))
        << "a suffix with an empty label trusts nothing";
}

// The Cn market trusts only kiwa.cn, while Overseas also trusts the brand domain.
TEST(TrustedHost, SuffixesFollowTheMarketAndTheSettings) {
    EXPECT_EQ(trustedHostSuffixes(MarketRegion::Cn), QStringList{u"kiwa.cn"_s});
    EXPECT_EQ(trustedHostSuffixes(MarketRegion::Overseas), (QStringList{u"kiwa.cn"_s, u"kiwa.chat"_s}));

    // The ini file sits in a temporary directory, so the test reads no settings but its own.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"kiwa.ini"_s), QSettings::IniFormat);
    // The padded value shows the brand domain is trimmed, and that it takes the place of kiwa.chat
    // rather than being added after it.
    settings.setValue(u"links/brandDomain"_s, u" kiwa.example "_s);
    const TrustedLinkDomains domains = TrustedLinkDomains::fromSettings(settings);
    EXPECT_EQ(trustedHostSuffixes(MarketRegion::Overseas, domains),
              (QStringList{u"kiwa.cn"_s, u"kiwa.example"_s}));
}

// The service's answer to one address: after `delayMs` of virtual time.
struct ScriptedAnswer {
    qint64 delayMs = 0;
    Result<ImLinkCheckResponse> reply;
};

// With a zero delay the task never awaits the clock, so the reply is ready as soon as the opener
// runs the task. A positive delay keeps it suspended until a test advances the virtual clock by at
// least that much.
QCoro::Task<Result<ImLinkCheckResponse>> answerLater(VirtualClock* clock, ScriptedAnswer answer) {
    if (answer.delayMs > 0)
        co_await clock->sleep(answer.delayMs);
    co_return answer.reply;
}

// Only the allow flag is set; every other response field keeps its default.
ScriptedAnswer allow(bool allowed, qint64 delayMs = 0) {
    ImLinkCheckResponse response;
    response.allow = allowed;
    return {delayMs, response};
}

// This network error with no delay is also what checkLink returns for any address the script does
// not list.
ScriptedAnswer failure() {
    return {0, Error::network(u"connection refused"_s)};
}

// Holds the arguments of one call. The warnings list reuses it, with messageId holding the id that
// confirm received.
struct Check {
    QString url;
    std::optional<QString> messageId;
};

// SetUp builds a fresh opener from deps() for each test. Every callback captures this, so all
// checks, warnings, opens and notices land in the fixture's lists, where the tests read them.
class LinkOpenerTest : public ::testing::Test {
protected:
    void SetUp() override { opener = std::make_unique<MessageLinkOpener>(deps()); }

    MessageLinkOpenerDeps deps() {
        MessageLinkOpenerDeps d;
        // The call is recorded before it is answered, so checks counts every request to the
        // service, including ones that later run out of time.
        d.checkLink = [this](QString url, std::optional<QString> messageId) {
            checks.append({url, messageId});
            return answerLater(&clock, script.value(url, failure()));
        };
        // The cache is held by shared pointer, so tests can read it directly and it outlives the
        // opener when the last test resets it.
        d.cache = cache;
        d.clock = &clock;
        // With the Cn suffixes kiwa.chat is not trusted, and the first test relies on that.
        d.trustedSuffixes = trustedHostSuffixes(MarketRegion::Cn);
        d.openUrl = [this](const QUrl& url) { opened.append(url.toString()); };
        d.confirm = [this](const QString& address, const QString& messageId) {
            warnings.append({address, messageId});
        };
        d.showNotice = [this](const QString& key) { notices.append(key); };
        return d;
    }

    // Taps the link; when the warning shows, presses its Continue.
    void tapAndContinue(const QString& url, const QString& messageId = u"m-1"_s) {
        // Counting before the tap lets the assertion prove that this tap, not an earlier one,
        // raised the warning. On failure the ASSERT returns only from this helper.
        const qsizetype before = warnings.size();
        opener->pressMessageLink(url, messageId);
        ASSERT_EQ(warnings.size(), before + 1) << "the warning shows first";
        // Continue gets exactly the address and id that the warning received. The dereference
        // holds because confirm always passes a QString, so the optional always holds a value.
        opener->continueMessageLink(warnings.last().url, *warnings.last().messageId);
    }

    VirtualClock clock;
    std::shared_ptr<LinkCheckCache> cache = std::make_shared<LinkCheckCache>();
    QHash<QString, ScriptedAnswer> script;
    QList<Check> checks;
    QList<Check> warnings;
    QStringList opened;
    QStringList notices;
    std::unique_ptr<MessageLinkOpener> opener;
};

TEST_F(LinkOpenerTest, OwnDomainsOpenAtOnceEverythingElseWarnsFirst) {
    const struct {
        QString tapped;
        QString address;
        bool atOnce;
    } cases[] = {
        {u"https://kiwa.cn/about"_s, u"https://kiwa.cn/about"_s, true},
        {u"HTTP://Help.Kiwa.CN/faq"_s, u"http://help.kiwa.cn/faq"_s, true},
        {u"events.kiwa.cn/reef?day=2"_s, u"https://events.kiwa.cn/reef?day=2"_s, true},
        {u"kiwa.cn:8443/x"_s, u"https://kiwa.cn:8443/x"_s, true},
        {u"https://evilkiwa.cn/"_s, u"https://evilkiwa.cn/"_s, false},
        {u"https://kiwa.cn.evil.example/"_s, u"https://kiwa.cn.evil.example/"_s, false},
        {u"https://kiwa.cn@evil.example/"_s, u"https://kiwa.cn@evil.example/"_s, false},
        {u"https://kiwa.chat/"_s, u"https://kiwa.chat/"_s, false}, // the brand domain: overseas only
    };
    for (const auto& c : cases) {
        opened.clear();
        warnings.clear();
        opener->pressMessageLink(c.tapped, u"m-1"_s);
        if (c.atOnce) {
            EXPECT_EQ(opened, QStringList{c.address}) << c.tapped.toStdString();
            EXPECT_TRUE(warnings.isEmpty()) << c.tapped.toStdString();
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.tapped.toStdString();
            ASSERT_EQ(warnings.size(), 1) << c.tapped.toStdString();
            EXPECT_EQ(warnings[0].url, c.address);
        }
    }
    // A press alone never reaches checkLink.
    EXPECT_TRUE(checks.isEmpty()) << "nothing is checked before Continue";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(LinkOpenerTest, AllowedLinkOpensAndItsSecondTapSkipsTheService) {
    const QString url = u"https://tides.example/reef"_s;
    script.insert(url, allow(true));

    tapAndContinue(url, u"m-7"_s);
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].url, url);
    EXPECT_EQ(checks[0].messageId, u"m-7"_s);
    EXPECT_EQ(opened, QStringList{url});

    // The warning still shows, but the answer is remembered.
    tapAndContinue(url, u"m-8"_s);
    // Still one check: the second Continue is answered from the cache, even though it comes from a
    // different message id.
    EXPECT_EQ(checks.size(), 1);
    EXPECT_EQ(opened, (QStringList{url, url}));

    // A row not yet confirmed has no message id to send.
    const QString other = u"https://coral.example/"_s;
    script.insert(other, allow(true));
    // An empty QString id reaches checkLink as nullopt, as the assertion two lines below confirms.
    tapAndContinue(other, QString());
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[1].messageId, std::nullopt);
    EXPECT_TRUE(notices.isEmpty());
}

// A refusal is cached as well, so the second Continue shows the failure notice without asking the
// service again.
TEST_F(LinkOpenerTest, RefusedLinkCannotBeOpenedAndStaysRefused) {
    const QString url = u"https://cdn.blocked.example/x"_s;
    script.insert(url, allow(false));
    tapAndContinue(url);
    tapAndContinue(url);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(notices, (QStringList{u"chat.linkOpenFailed"_s, u"chat.linkOpenFailed"_s}));
    EXPECT_EQ(checks.size(), 1);
}

TEST_F(LinkOpenerTest, SlowCheckFailsAtTheLimitAndItsLateAnswerIsRemembered) {
    const QString url = u"https://slow.example/"_s;
    // The answer is scripted to come after 20 000 ms of virtual time, well past
    // LINK_CHECK_TIMEOUT_MS.
    script.insert(url, allow(true, 20'000));
    tapAndContinue(url);

    // One millisecond short of the limit shows nothing. The final millisecond shows the
    // check-failed notice, which is a different key from the open-failed one.
    clock.advance(LINK_CHECK_TIMEOUT_MS - 1);
    EXPECT_TRUE(notices.isEmpty());
    clock.advance(1);
    EXPECT_EQ(notices, QStringList{u"chat.linkCheckFailed"_s});

    // The answer comes after the user was told: nothing opens by itself, but it is kept.
    clock.advance(5'000);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(cache->answer(url), true);

    // This Continue is served from the cached true, so the check count stays at one.
    tapAndContinue(url);
    EXPECT_EQ(opened, QStringList{url});
    EXPECT_EQ(checks.size(), 1);

    // An answer within the limit leaves no failure behind when the limit passes.
    const QString quick = u"https://quick.example/"_s;
    script.insert(quick, allow(true, 3'000));
    tapAndContinue(quick);
    // The quick check answered at 3 000 ms and opened the page. Running on to twice the limit adds
    // no timeout notice, so a timer that fires after an answer is ignored.
    clock.advance(LINK_CHECK_TIMEOUT_MS * 2);
    EXPECT_EQ(opened, (QStringList{url, quick}));
    EXPECT_EQ(notices.size(), 1);
}

// The second Continue, 500 ms into the running check, joins that check instead of starting
// another. One request and one open result.
TEST_F(LinkOpenerTest, ContinuingAgainWhileTheCheckRunsOpensThePageOnce) {
    const QString url = u"https://tides.example/reef"_s;
    script.insert(url, allow(true, 2'000));
    tapAndContinue(url);
    clock.advance(500);
    tapAndContinue(url);
    clock.advance(2'000);
    EXPECT_EQ(checks.size(), 1);
    EXPECT_EQ(opened, QStringList{url});

    // Once answered, the next Continue opens it again (from the remembered answer).
    tapAndContinue(url);
    EXPECT_EQ(opened, (QStringList{url, url}));

    // A check that ran out of time no longer holds the address back.
    const QString slow = u"https://slow.example/"_s;
    // This check is scripted to take 40 000 ms. Once the limit has passed, the next Continue
    // starts a new request, which brings the count to 3: one for the tides address and two for
    // this one.
    script.insert(slow, allow(false, 40'000));
    tapAndContinue(slow);
    clock.advance(LINK_CHECK_TIMEOUT_MS);
    tapAndContinue(slow);
    EXPECT_EQ(checks.size(), 3);
}

// A failed check is not cached: cache->answer stays nullopt, so the next Continue asks the service
// again.
TEST_F(LinkOpenerTest, FailedCheckIsAskedAgainNextTime) {
    const QString url = u"https://tides.example/reef"_s;
    script.insert(url, failure());
    tapAndContinue(url);
    EXPECT_EQ(notices, QStringList{u"chat.linkCheckFailed"_s});
    EXPECT_EQ(cache->answer(url), std::nullopt);

    script.insert(url, allow(true));
    tapAndContinue(url);
    EXPECT_EQ(checks.size(), 2);
    EXPECT_EQ(opened, QStringList{url});
}

TEST_F(LinkOpenerTest, AddressesThatCannotBeOpenedSaySo) {
    // A mail link without anyone to write to is no better.
    for (const QString& tapped : {u""_s, u"   "_s, u"ftp://files.example/a"_s, u"mailto:"_s,
                                  u"mailto:?subject=hi"_s, u"javascript:alert(1)"_s, u"https://"_s}) {
        notices.clear();
        opener->pressMessageLink(tapped, u"m-1"_s);
        EXPECT_EQ(notices, QStringList{u"chat.linkOpenFailed"_s}) << tapped.toStdString();
    }
    // Continue with an address that does not parse opens nothing either.
    notices.clear();
    // Continue checks the address again by itself, so calling it without a warning still opens
    // nothing and asks no one.
    opener->continueMessageLink(u"file:///etc/passwd"_s, u"m-1"_s);
    EXPECT_EQ(notices, QStringList{u"chat.linkOpenFailed"_s});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(checks.isEmpty());
}

// The agent's mail links (its markdown writes "mailto:" in front of an address) open in the mail
// program at once: no warning, no service check, no failure toast.
TEST_F(LinkOpenerTest, MailLinksOpenInTheMailProgram) {
    for (const QString& tapped : {u"mailto:juno@kiwa.cn"_s, u"MAILTO:help@tides.example?subject=Reef"_s}) {
        opened.clear();
        opener->pressMessageLink(tapped, u"m-1"_s);
        ASSERT_EQ(opened.size(), 1) << tapped.toStdString();
        EXPECT_EQ(QUrl(opened[0]).scheme(), u"mailto"_s);
        EXPECT_TRUE(opened[0].contains(tapped.mid(7, tapped.indexOf(u'@') - 7))) << opened[0].toStdString();
    }
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

// The opener is destroyed while its check is still waiting. The task still finishes at 2 000 ms
// and writes to the shared cache, but no page opens and no notice shows, not even at the time
// limit.
TEST_F(LinkOpenerTest, OpenerGoneWhileCheckingStillRemembersTheAnswer) {
    const QString url = u"https://tides.example/reef"_s;
    script.insert(url, allow(true, 2'000));
    tapAndContinue(url);
    opener.reset();
    clock.advance(LINK_CHECK_TIMEOUT_MS);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(cache->answer(url), true);
}

} // namespace

// The link opener over a real kiwa-service's link check (signed in as the demo user): an ordinary
// third-party link opens after the warning, a link on a refused host ("*.blocked.example") does not.
// The time limit runs on a virtual clock that is never advanced; the network is real.

#include "clock.h"
#include "http_client.h"
#include "im/im_api.h"
#include "local_service.h"
#include "messaging/rows/link_opening.h"
#include "signed_in_http.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;
using kiwa::core::HttpClient;
using kiwa::core::ImApi;
using kiwa::core::MarketRegion;
using kiwa::core::VirtualClock;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

TEST(LinkOpeningE2E, ServiceAllowsOrdinaryLinksAndRefusesBlockedHosts) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    const QString token = service.signIn();
    ASSERT_FALSE(token.isEmpty());

    HttpClient http(kiwa::testing::signedInConfig(service.baseUrl(), token));
    ImApi api(http);
    VirtualClock clock;

    QStringList opened, notices;
    QList<std::pair<QString, QString>> warnings;
    MessageLinkOpenerDeps deps;
    deps.checkLink = [&api](QString url, std::optional<QString> messageId) {
        return api.checkLink(std::move(url), std::move(messageId));
    };
    deps.clock = &clock;
    deps.trustedSuffixes = trustedHostSuffixes(MarketRegion::Cn);
    deps.openUrl = [&](const QUrl& url) { opened.append(url.toString()); };
    deps.confirm = [&](const QString& address, const QString& id) { warnings.append({address, id}); };
    deps.showNotice = [&](const QString& key) { notices.append(key); };
    MessageLinkOpener opener(std::move(deps));

    opener.pressMessageLink(u"tides.example/reef"_s, u"m-1"_s);
    ASSERT_EQ(warnings.size(), 1);
    opener.continueMessageLink(warnings[0].first, warnings[0].second);
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty() || !notices.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{u"https://tides.example/reef"_s});
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u' ').toStdString();

    opener.pressMessageLink(u"https://cdn.blocked.example/x"_s, QString());
    ASSERT_EQ(warnings.size(), 2);
    opener.continueMessageLink(warnings[1].first, warnings[1].second);
    ASSERT_TRUE(spinUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{u"chat.linkOpenFailed"_s});
    EXPECT_EQ(opened.size(), 1);
}

} // namespace

#include "link_opener.h"
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

using namespace kiwa::shell;

struct LinkCase {
    const char* url;
    bool opened;
};

class LinkScope : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkScope, OpensOnlyMailTelAndWebLinks) {
    Capability capability;
    FakePlatform platform;
    LinkOpener opener(capability, platform);
    const auto& c = GetParam();
    EXPECT_EQ(opener.open(QUrl(QString::fromUtf8(c.url))), c.opened) << c.url;
    EXPECT_EQ(platform.openedUrls.size(), c.opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scope, LinkScope,
    ::testing::Values(LinkCase{"https://kiwa.example/help", true}, LinkCase{"http://127.0.0.1:8080/x", true},
                      LinkCase{"HTTPS://KIWA.EXAMPLE/", true}, LinkCase{"mailto:help@kiwa.example", true},
                      LinkCase{"tel:+8613800000000", true}, LinkCase{"file:///etc/passwd", false},
                      LinkCase{"javascript:alert(1)", false}, LinkCase{"ms-settings:notifications", false},
                      LinkCase{"kiwa://chat/1", false}, LinkCase{"ftp://host/file", false},
                      LinkCase{"", false}));

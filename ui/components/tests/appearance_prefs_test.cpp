// The user's appearance choices below the screens: which table the desktop's language selects, the
// language choice kept and restored, the legal documents' addresses per region, and "System" colours
// following the desktop's appearance live through a stand-in portal on a private session bus.

#include "i18n.h"
#include "kv_store.h"
#include "language_store.h"
#include "legal_links.h"
#include "stand_in_portal.h"
#include "system_color_scheme.h"
#include "theme_store.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;

namespace {

// Every zh variant, zh_TW included, maps to zh-CN; every other locale, including C and the empty
// string, maps to en-US.
TEST(SystemLanguage, ChineseLocalesReadChineseAndEveryOtherEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN", "zh-CN"}, {"zh_CN.UTF-8", "zh-CN"}, {"zh-Hans-CN", "zh-CN"},
        {"zh_TW", "zh-CN"}, {"zh", "zh-CN"},          {"en_US", "en-US"},
        {"en-GB", "en-US"}, {"fr_FR", "en-US"},       {"C", "en-US"},
        {"", "en-US"},
    };
    for (const auto& [system, expected] : cases)
        EXPECT_EQ(components::localeForSystemLanguage(QString::fromLatin1(system)), QLatin1String(expected))
            << system;
}

TEST(LanguageChoice, SystemByDefaultThenTheChoiceIsKeptAcrossARestart) {
    QTemporaryDir folder;
    QString desktop = u"en_US"_s;
    // The lambda captures desktop by reference, so assigning to desktop later changes the system
    // language the store sees.
    const auto systemLanguage = [&] { return desktop; };
    {
        core::KvStore storage(folder.filePath(u"kv.sqlite"_s));
        components::LanguageStore language(&storage, systemLanguage);
        EXPECT_EQ(language.pref(), u"system"_s);
        EXPECT_EQ(language.locale(), u"en-US"_s);
        desktop = u"zh_CN"_s;
        // With the "system" preference the locale is read from the callback on each call, not
        // fixed at construction.
        EXPECT_EQ(language.locale(), u"zh-CN"_s);

        QSignalSpy changed(&language, &components::LanguageStore::changed);
        language.setPref(u"en-US"_s);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(language.locale(), u"en-US"_s);
        // Setting the same preference again emits nothing, so the count stays at 1.
        language.setPref(u"en-US"_s);
        EXPECT_EQ(changed.count(), 1);
    }
    // The inner scope has already destroyed the first KvStore, so reopening kv.sqlite here acts as
    // a restart that has to read the stored choice.
    core::KvStore storage(folder.filePath(u"kv.sqlite"_s));
    components::LanguageStore restarted(&storage, systemLanguage);
    EXPECT_EQ(restarted.pref(), u"en-US"_s);
    EXPECT_EQ(restarted.locale(), u"en-US"_s);

    // Something this version does not know reads as "system".
    storage.setItemOrIgnore(QString::fromLatin1(components::LANGUAGE_KEY), u"klingon"_s);
    EXPECT_EQ(components::LanguageStore(&storage, systemLanguage).pref(), u"system"_s);
}

TEST(LegalLinks, EachDocumentOpensOnTheRegionsHost) {
    struct Case {
        const char* kind;
        core::MarketRegion region;
        const char* url;
    };
    const Case cases[] = {
        {"terms", core::MarketRegion::Cn, "https://www.kiwa.cn/terms.html"},
        {"privacy", core::MarketRegion::Cn, "https://www.kiwa.cn/privacy.html"},
        {"shellTerms", core::MarketRegion::Cn, "https://www.kiwa.cn/shell-terms.html"},
        {"shellFaq", core::MarketRegion::Cn, "https://www.kiwa.cn/shell-faq.html"},
        {"terms", core::MarketRegion::Overseas, "https://www.kiwa.chat/terms.html"},
        {"privacy", core::MarketRegion::Overseas, "https://www.kiwa.chat/privacy.html"},
        {"shellTerms", core::MarketRegion::Overseas, "https://www.kiwa.chat/shell-terms.html"},
    };
    // Each case builds a fresh LegalLinks whose opener records the URL and whose region callback
    // returns the case's region.
    for (const Case& c : cases) {
        QList<QUrl> opened;
        components::LegalLinks legal(
            [&](const QUrl& url) {
                opened.append(url);
                return true;
            },
            [&] { return c.region; });
        EXPECT_TRUE(legal.open(QString::fromLatin1(c.kind)));
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromLatin1(c.url))}) << c.kind;
    }
    QList<QUrl> opened;
    // Built without a region callback. The unknown kind opens nothing, so the mailto address is
    // the only URL recorded.
    components::LegalLinks legal([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_FALSE(legal.open(u"cookies"_s));
    EXPECT_TRUE(legal.mailSupport());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"mailto:support@kiwa.chat"_s)});
}

class SystemSchemeTest : public ::testing::Test {
protected:
    // Tests here skip rather than fail when the private bus could not start.
    void SetUp() override {
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    }
    PortalBus bus;
};

TEST_F(SystemSchemeTest, SystemFollowsThePortalsAppearanceAsItChanges) {
    // The portal starts at 1, dark, so only the client's asynchronous Read can make the theme
    // dark.
    StandInPortal portal(bus.connect(u"portal"_s), 1);
    ASSERT_TRUE(portal.start());
    components::SystemColorScheme scheme(bus.connect(u"client"_s));
    // The theme asks scheme.dark() for the system answer, and changed() drives systemSchemeChanged
    // so the theme recomputes.
    components::ThemeStore theme(nullptr, [&] { return scheme.dark(); });
    QObject::connect(&scheme, &components::SystemColorScheme::changed, &theme,
                     &components::ThemeStore::systemSchemeChanged);
    // The offscreen platform's palette is light: dark can only come from the portal.
    ASSERT_FALSE(components::SystemColorScheme::paletteIsDark());
    // qWaitFor spins the event loop for up to 10 s, which is what lets the asynchronous portal
    // reply arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return theme.dark(); }, 10000));
    EXPECT_EQ(theme.bgApp(), components::paletteFor(true).bgApp);

    QSignalSpy recoloured(&theme, &components::ThemeStore::changed);
    portal.setScheme(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !theme.dark(); }, 10000));
    EXPECT_GE(recoloured.count(), 1);
    portal.setScheme(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return theme.dark(); }, 10000));
    // "No preference" leaves it to the palette.
    portal.setScheme(0);
    // The palette is light here, so the theme turns light again even though the portal is
    // reachable.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !theme.dark(); }, 10000));

    // A fixed mode ignores the desktop.
    theme.setColorMode(u"light"_s);
    portal.setScheme(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.dark(); }, 10000));
    // The scheme itself is dark again, but the theme's fixed light mode wins.
    EXPECT_FALSE(theme.dark());
}

TEST_F(SystemSchemeTest, WithoutAPortalThePaletteAnswersAndItsChangesAreFollowed) {
    // No portal is started on this bus, so the Read fails and the palette decides.
    components::SystemColorScheme scheme(bus.connect(u"client"_s));
    QSignalSpy changed(&scheme, &components::SystemColorScheme::changed);
    QTest::qWait(50);
    EXPECT_FALSE(scheme.dark());
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    // A window of lightness 32 under text of 240 makes paletteIsDark() true. The palette change
    // event emits changed() because the portal never answered.
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 5000));
    EXPECT_TRUE(scheme.dark());
    // Restores the palette so that later tests in the same process see a light one again.
    QGuiApplication::setPalette(before);
}

} // namespace

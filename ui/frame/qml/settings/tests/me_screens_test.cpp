// The Me tab, About and Display pages offscreen, over the client as the application composes it and a
// real kiwa-service: the identity card (placeholder name, balance, Buy), where each row leads, the
// legal documents per region, the version, recharge switched off, and the colour mode chosen on the
// page recolouring it. Screenshots in light and dark, English and Chinese, under
// <build>/screenshots/me-*.png.

#include "about_page.h"
#include "alert_store.h"
#include "client_world.h"
#include "economy/economy_module.h"
#include "economy/recharge_store.h"
#include "economy/wallet_store.h"
#include "i18n.h"
#include "language_store.h"
#include "legal_links.h"
#include "local_service.h"
#include "octopus_composer.h"
#include "profile/avatar_photo.h"
#include "qml_instances.h"
#include "router.h"
#include "screen_fonts.h"
#include "screen_registry.h"
#include "session/client_session.h"
#include "settings_context.h"
#include "social/feedback/feedback_module.h"
#include "test_paths.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

// Completes at once with an empty pick. The settings context needs a picker to be built, and these
// tests never choose a photo.
class MeTabNoPhotoPicker final : public core::AvatarPhotoPicker {
public:
    QCoro::Task<core::AvatarPick> pick(QString) override { co_return core::AvatarPick{}; }
};

// Depth-first over visual children (childItems), not QObject children, so it finds items whose
// visual parent differs from their QObject parent. It returns the first match in pre-order, or
// nullptr for a null root.
QQuickItem* findIn(QQuickItem* from, const QString& name) {
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findIn(child, name))
            return found;
    return nullptr;
}

class MeScreensTest : public ::testing::Test {
protected:
    // Only the service, the text tables, the English translator and the art reader are set up
    // here. Signing in and building the pages wait for signInAndBuild, because one test needs
    // recharge switched off.
    void SetUp() override {
        kiwa::testing::registerScreenFonts();
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        QString error;
        const auto loaded = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        ASSERT_TRUE(loaded.has_value()) << error.toStdString();
        tables = *loaded;
        useLocale(u"en-US"_s);
        // Keys starting with "/art/" map to files under the art directory: "/art/x.png" becomes
        // artDir + "/x.png" through mid(4). Any other key, or a file that cannot be read, gives
        // nullopt.
        components::OctopusComposer::shared().setLayerReader(
            [](const QString& key) -> std::optional<QByteArray> {
                QFile file(kiwa::testing::paths::artDir() + key.mid(4));
                if (!key.startsWith(u"/art/"_s) || !file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return file.readAll();
            });
    }

    // Builds a new translator from the tables kept in SetUp, installs it for components::t and
    // hands it to i18n, so both lookup paths switch language together.
    void useLocale(const QString& locale) {
        translator = std::make_shared<components::Translator>(locale, tables);
        components::installTranslator(translator);
        i18n.setTranslator(translator);
    }

    // Signs `phone` in and builds the Me pages as the composition root does.
    void signInAndBuild(const QString& phone, bool purchasesAvailable = true) {
        // false puts the client in the recharge-off state used by
        // WithRechargeOffThereIsNoBuyButtonNorShellAgreement.
        kiwa::testing::ClientWorldOptions options;
        options.purchasesAvailable = purchasesAvailable;
        world = std::make_unique<kiwa::testing::ClientWorld>(service, components::textLookup(), clock,
                                                             std::move(options));
        ASSERT_TRUE(world->signIn(phone)) << world->error.toStdString();
        core::ClientSession& session = *world->session;
        // The context takes the session's services and the fixture's toast, alerts and router, and
        // owns the photo picker through the unique_ptr.
        settings = std::make_unique<frame::settings::SettingsContext>(
            session.http(), session.auth(), session.profile(), session.presence(), session.launch(),
            session.upload(), &world->analytics, clock, toast, alerts, world->router,
            std::make_unique<MeTabNoPhotoPicker>());
        // The stores point into the world's economy and feedback modules. The region lambda reads
        // the member at each call, so later changes to `region` apply to the next click.
        frame::settings::MePageDeps deps;
        deps.wallet = &world->economy->wallet();
        deps.recharge = &world->economy->catalog();
        deps.feedback = &world->feedback->store();
        deps.legal = &legal;
        deps.region = [this] { return region; };
        // The fixed "0.3.23" here is the version the About test expects in its label.
        settings->buildMePages(std::move(deps), [] { return std::optional<QString>(u"0.3.23"_s); });

        // Everything is provided before load() sets a source, so the singletons' create() calls
        // find their objects.
        QQmlEngine& engine = *view.engine();
        engine.addImportPath(u"qrc:/qt/qml"_s);
        components::provide(engine, &theme);
        components::provide(engine, &i18n);
        components::provide(engine, &language);
        components::provide(engine, &legal);
        components::provide(engine, &toast);
        components::provide(engine, &alerts);
        settings->exposeTo(engine);
        world->provideTo(engine);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 860);
    }

    // Each call replaces the root object while reusing the same engine and provided objects.
    void load(const QString& screen) {
        view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Settings/"_s + screen + u".qml"_s));
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QQuickItem* item(const char* name) { return findIn(view.rootObject(), QLatin1String(name)); }
    // A missing item counts as not shown, so a test can assert that a row is hidden whether or not
    // it was created.
    bool shown(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString textOf(const char* name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Unlike the login fixture, this refuses to click a hidden item.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Returns the href of the newest router entry, or an empty string when the stack is empty.
    QString topHref() const {
        return world->router.stack().isEmpty() ? QString() : world->router.stack().last().href;
    }

    // Grants `grant` shells and sets the debt; the balance before the debt, or -1 when the service refused.
    qint64 setWallet(qint64 grant, qint64 debt) {
        qint64 balance = 0;
        if (grant > 0) {
            const auto granted = service.call("POST", u"/__test/wallet-grant"_s,
                                              {{u"userNo"_s, world->user}, {u"amount"_s, grant}});
            if (granted.status != 200)
                return -1;
            balance = granted.data().toObject().value(u"balance"_s).toInteger();
        }
        const bool ok =
            service.call("POST", u"/__test/wallet-debt"_s, {{u"userNo"_s, world->user}, {u"debt"_s, debt}})
                .status == 200;
        return ok ? balance : -1;
    }

    // Light and dark, in English and in Chinese.
    void screenshots(const QString& name) {
        QDir().mkpath(kiwa::testing::paths::screenshotDir());
        // Makes two locales times two modes, so four files per name, such as
        // me-tab-zh-CN-dark.png. The 120 ms wait lets text and colours repaint before each grab.
        for (const QString& locale : {u"en-US"_s, u"zh-CN"_s}) {
            useLocale(locale);
            for (const bool dark : {false, true}) {
                theme.setColorMode(dark ? u"dark"_s : u"light"_s);
                QTest::qWait(120);
                const QImage image = view.grabWindow();
                ASSERT_FALSE(image.isNull());
                image.save(kiwa::testing::paths::screenshotDir() + u"/me-"_s + name + u"-"_s + locale +
                           (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
            }
        }
        // Restores light mode and English so assertions after the screenshots see the defaults
        // again.
        theme.setColorMode(u"light"_s);
        useLocale(u"en-US"_s);
    }

    core::VirtualClock clock;
    kiwa::testing::LocalService service;
    components::TextTables tables;
    std::shared_ptr<components::Translator> translator;
    // Starts with no translator; useLocale in SetUp gives it one.
    components::I18n i18n{nullptr};
    components::ThemeStore theme{nullptr, [] { return false; }};
    components::LanguageStore language{nullptr, [] { return u"en_US"_s; }};
    // Read through lambdas by the legal links and the Me page deps, so tests switch region just by
    // assigning it.
    core::MarketRegion region = core::MarketRegion::Cn;
    QList<QUrl> opened;
    // Records each URL instead of opening it and reports success, so tests compare `opened` with
    // the documents they expect.
    components::LegalLinks legal{[this](const QUrl& url) {
                                     opened.append(url);
                                     return true;
                                 },
                                 [this] { return region; }};
    components::ToastStore toast{clock};
    components::AlertStore alerts{[] { return u"OK"_s; }};
    std::unique_ptr<kiwa::testing::ClientWorld> world;
    // Declared after `world` and so destroyed before it, while the session it refers to still
    // exists; the view, declared last, goes first.
    std::unique_ptr<frame::settings::SettingsContext> settings;
    QQuickView view;
};

TEST_F(MeScreensTest, TheIdentityCardShowsTheBalanceAndLeadsToProfileWalletAndRecharge) {
    signInAndBuild(u"13800138000"_s); // Mika
    // The account may already hold shells, so the returned balance is only checked to be at least
    // the 40 granted.
    const qint64 balance = setWallet(40, 0);
    ASSERT_GE(balance, 40);
    load(u"MeScreen"_s);
    ASSERT_TRUE(waitUntil([&] { return world->session->profile().hasProfile(); }));
    const QString nickname = world->session->profile().profile()->nickname.value_or(QString());
    EXPECT_TRUE(waitUntil([&] { return textOf("meNickname") == nickname; }));
    const QString kiwaNo = world->session->profile().profile()->kiwaNo.value_or(QString());
    EXPECT_FALSE(kiwaNo.isEmpty());
    EXPECT_TRUE(textOf("meKiwaNo").contains(kiwaNo)) << textOf("meKiwaNo").toStdString();
    EXPECT_TRUE(waitUntil([&] { return textOf("meBalanceValue") == QString::number(balance); }))
        << textOf("meBalanceValue").toStdString();
    // A non-negative balance is drawn in the primary text colour.
    EXPECT_EQ(item("meBalanceValue")->property("color").value<QColor>(), theme.textPrimary());
    ASSERT_TRUE(waitUntil([&] { return shown("meBuyButton"); }));
    screenshots(u"tab"_s);

    click(item("meBuyButton"));
    EXPECT_EQ(topHref(), u"/wallet/recharge?source=me"_s);
    // Buy records exactly one recharge-entry event, and its source is "me".
    const auto entries = world->named(core::AnalyticsEvent::RECHARGE_ENTRY_CLICK);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().props.value(u"source"_s).toString(), u"me"_s);
    click(item("meBalance"));
    EXPECT_EQ(topHref(), u"/wallet?entry=me"_s);
    click(item("meIdentity"));
    EXPECT_EQ(topHref(), u"/settings/profile"_s);
    // Each row pushes its own route, and topHref checks the newest stack entry.
    for (const auto& [row, route] : {std::pair{"meAppearance", "/settings/appearance"},
                                     {"meAccountSecurity", "/settings/account-security"},
                                     {"meNotifications", "/settings/notifications"},
                                     {"meDesktopStatus", "/settings/desktop-login"},
                                     {"meFriendSuggestions", "/settings/friend-recommend"},
                                     {"meAbout", "/settings/about"},
                                     {"meContactUs", "/feedback"}}) {
        click(item(row));
        EXPECT_EQ(topHref(), QLatin1String(route)) << row;
    }
    // Overseas, "Contact us" writes to support.
    region = core::MarketRegion::Overseas;
    // Overseas, the row goes through the legal-link opener instead of the router, so `opened`
    // holds a single URL.
    click(item("meContactUs"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"mailto:support@kiwa.chat"_s)});

    // A debt larger than the balance: the balance turns negative, in the secondary colour.
    ASSERT_EQ(setWallet(0, balance + 15), 0);
    // Forces a refresh so the wallet picks up the server-side change.
    world->economy->wallet().startRefresh(true);
    EXPECT_TRUE(
        waitUntil([&] { return world->economy->wallet().spendable() == std::optional<qint64>(-15); }));
    // The text ends in 15 but is not plain "15", so a minus sign comes before the digits.
    EXPECT_TRUE(textOf("meBalanceValue").endsWith(u"15"_s)) << textOf("meBalanceValue").toStdString();
    EXPECT_NE(textOf("meBalanceValue"), u"15"_s);
    EXPECT_EQ(item("meBalanceValue")->property("color").value<QColor>(), theme.textSecondary());
}

TEST_F(MeScreensTest, AUserWithoutANicknameSeesThePlaceholderInTheTertiaryColour) {
    signInAndBuild(u"13912345678"_s); // a new person: no nickname yet
    load(u"MeScreen"_s);
    ASSERT_TRUE(waitUntil([&] { return world->session->profile().hasProfile(); }));
    EXPECT_EQ(textOf("meNickname"), components::t(u"profile.setup.nicknamePlaceholder"_s));
    EXPECT_EQ(item("meNickname")->property("color").value<QColor>(), theme.textTertiary());
}

TEST_F(MeScreensTest, WithRechargeOffThereIsNoBuyButtonNorShellAgreement) {
    signInAndBuild(u"13800138000"_s, /*purchasesAvailable=*/false);
    load(u"MeScreen"_s);
    // Waits until the catalog knows whether recharge is on, so a missing Buy button means it was
    // switched off and not just not yet loaded.
    ASSERT_TRUE(waitUntil([&] { return world->economy->catalog().enabled().has_value(); }));
    // "—" is shown before the balance arrives; waiting past it makes sure the card has loaded.
    EXPECT_TRUE(waitUntil([&] { return textOf("meBalanceValue") != u"—"_s; }));
    EXPECT_FALSE(shown("meBuyButton"));
    // With recharge off, About keeps the privacy row and drops the shell terms row.
    load(u"AboutScreen"_s);
    EXPECT_TRUE(shown("privacyRow"));
    EXPECT_FALSE(shown("shellTermsRow"));
}

TEST_F(MeScreensTest, AboutShowsTheVersionAndEachLegalRowOpensTheRegionsDocument) {
    signInAndBuild(u"13800138000"_s);
    load(u"AboutScreen"_s);
    // The label is compared with getAppVersionLabel for the same version, so any build-number
    // suffix from the config is included. The startsWith check then confirms that the version came
    // from the deps lambda.
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem* row = item("versionRow");
        return row && row->property("value").toString() == frame::settings::getAppVersionLabel(u"0.3.23"_s);
    }));
    EXPECT_TRUE(item("versionRow")->property("value").toString().startsWith(u"0.3.23"_s));
    ASSERT_TRUE(waitUntil([&] { return shown("shellTermsRow"); }));
    screenshots(u"about"_s);

    // Region is set before the clicks. Each legal row opens its document on that region's host, in
    // the order terms, privacy, shell terms.
    for (const auto& [place, host] : {std::pair{core::MarketRegion::Cn, "www.kiwa.cn"},
                                      std::pair{core::MarketRegion::Overseas, "www.kiwa.chat"}}) {
        region = place;
        opened.clear();
        for (const char* row : {"termsRow", "privacyRow", "shellTermsRow"})
            click(item(row));
        const QString base = u"https://"_s + QLatin1String(host);
        EXPECT_EQ(opened, (QList<QUrl>{QUrl(base + u"/terms.html"_s), QUrl(base + u"/privacy.html"_s),
                                       QUrl(base + u"/shell-terms.html"_s)}));
    }
    // The version is not a link.
    opened.clear();
    // Clicking the version row opens nothing through the legal links.
    click(item("versionRow"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MeScreensTest, TheDisplayPageSetsTheColourModeAndRecoloursAtOnce) {
    signInAndBuild(u"13800138000"_s);
    // The home theme entry is there only once its screen is part of the application.
    frame::navigation::ScreenRegistry screens;
    world->router.setScreenCheck([&](const QString& pattern) { return screens.hasScreen(pattern); });
    ASSERT_FALSE(screens.hasScreen(u"/settings/home-skin"_s));
    load(u"AppearanceScreen"_s);
    EXPECT_FALSE(shown("homeSkinRow"));
    // The screen is loaded again after registration, and the row must now show and push its route.
    screens.registerScreen(u"/settings/home-skin"_s, QUrl(u"qrc:/HomeSkin.qml"_s));
    load(u"AppearanceScreen"_s);
    ASSERT_TRUE(shown("homeSkinRow"));
    click(item("homeSkinRow"));
    EXPECT_EQ(topHref(), u"/settings/home-skin"_s);
    // In light mode the root's colour matches the theme's bgApp.
    EXPECT_EQ(view.rootObject()->property("color").value<QColor>(), theme.bgApp());
    screenshots(u"appearance"_s);

    // Option rows are named by group and value around a colon, e.g. colorMode:dark.
    click(item("colorMode:dark"));
    EXPECT_EQ(theme.colorMode(), u"dark"_s);
    EXPECT_EQ(view.rootObject()->property("color").value<QColor>(), components::paletteFor(true).bgApp);
    // Only the chosen option carries the check mark; the others have an empty right icon.
    EXPECT_EQ(item("colorMode:dark")->property("rightIcon").toString(), u"✓"_s);
    EXPECT_EQ(item("colorMode:system")->property("rightIcon").toString(), u""_s);
    click(item("colorMode:light"));
    EXPECT_EQ(view.rootObject()->property("color").value<QColor>(), components::paletteFor(false).bgApp);
    // The choice is stored as the pref zh-CN, independent of the en_US value that the store's
    // lambda returns.
    click(item("language:zh-CN"));
    EXPECT_EQ(language.pref(), u"zh-CN"_s);
}

// The given version wins, and config.version is used when it is nullopt or empty. " (build)"
// follows when buildNumber is a number or a string. With nullopt, 0.0.1 and 150 the result is
// "0.0.1 (150)"; an undefined build number leaves the version bare.
TEST(AppVersionLabel, TheBuildNumberFollowsInParenthesesWhenThereIsOne) {
    core::AppConfig config;
    config.version = u"0.0.1"_s;
    config.buildNumber = QJsonValue(150);
    EXPECT_EQ(frame::settings::getAppVersionLabel(u"0.3.23"_s, config), u"0.3.23 (150)"_s);
    EXPECT_EQ(frame::settings::getAppVersionLabel(std::nullopt, config), u"0.0.1 (150)"_s);
    config.buildNumber = QJsonValue(u"151"_s);
    EXPECT_EQ(frame::settings::getAppVersionLabel(u""_s, config), u"0.0.1 (151)"_s);
    config.buildNumber = QJsonValue();
    EXPECT_EQ(frame::settings::getAppVersionLabel(u"0.3.23"_s, config), u"0.3.23"_s);
}

} // namespace

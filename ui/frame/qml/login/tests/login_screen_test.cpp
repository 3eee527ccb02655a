// Signs in through the real phone sign-in screen against kiwa-service, offscreen, typing as a person
// does, and saves screenshots of both steps in light and dark, in Chinese and in English.

#include "country_codes.h"
#include "i18n.h"
#include "local_service.h"
#include "phone_login.h"
#include "qml_instances.h"
#include "screen_fonts.h"
#include "session_world.h"
#include "test_paths.h"
#include "theme_store.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

// Each test starts a local service, bootstraps an anonymous session over it, builds the login,
// country and text objects, and loads the real sign-in screen into a 480×640 view.
class LoginScreenTest : public ::testing::Test {
protected:
    // Provides and initial properties are set before setSource because the screen reads them when
    // its root object is created. The translator is built before PhoneLogin because login's text
    // lookup calls it.
    void SetUp() override {
        kiwa::testing::registerScreenFonts();
        core::setMarketRegion(core::MarketRegion::Cn);
        // If the service fails to start, its last output is printed so the cause shows in the test
        // log.
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        stack = std::make_unique<kiwa::testing::SessionWorld>(service.baseUrl());
        ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
        QString error;
        // On failure, `error` holds the reason and the test stops before anything reads the
        // tables.
        auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        ASSERT_TRUE(tables.has_value()) << error.toStdString();
        // `locale` has already been set by LoginScreenInLocale::SetUp, so the translator speaks
        // the parameter's language.
        translator = std::make_shared<components::Translator>(locale, *tables);
        i18n = std::make_unique<components::I18n>(translator);
        theme = std::make_unique<components::ThemeStore>(nullptr, [] { return false; });
        // The lambda reads `translator` on each call. Members are destroyed in reverse order, so
        // login goes before translator.
        login = std::make_unique<core::PhoneLogin>(
            *stack->store, clock, &stack->analytics,
            [this](const QString& key, const QVariantMap& params) { return translator->t(key, params); });
        countries = std::make_unique<core::CountryCodeModel>(core::MarketRegion::Cn);

        // This lets the view resolve modules compiled into the qrc resources under qt/qml.
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        components::provide(*view.engine(), theme.get());
        components::provide(*view.engine(), login.get()); // the screen reads its steps by name
        // Initial properties are handed to the root object as it is created, before its bindings
        // first evaluate.
        view.setInitialProperties({{u"login"_s, QVariant::fromValue<QObject*>(login.get())},
                                   {u"countryCodes"_s, QVariant::fromValue<QObject*>(countries.get())},
                                   {u"i18n"_s, QVariant::fromValue<QObject*>(i18n.get())}});
        // The root item follows the window size, so 480×640 is the layout that screenshots and
        // fitsIn see.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 640);
        view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Login/LoginScreen.qml"_s));
        // Only the first QML error is printed; value(0) gives an empty error if the list is empty.
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        // Waiting for exposure makes sure synthetic clicks and grabWindow hit a window that has
        // been laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // findChild searches the QObject tree recursively by objectName and returns nullptr when
    // nothing matches.
    QQuickItem* item(const char* name) {
        return view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    }

    // The click lands on the item's centre mapped to scene coordinates. A failing ASSERT here only
    // ends this helper, not the calling test.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }

    // Each character is sent as one key press of its Latin-1 code, so only digits and ASCII
    // letters can be typed this way.
    void typeText(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(&view, char(c.toLatin1()));
    }

    // Everything `child` draws lies inside `column` (horizontally).
    static bool fitsIn(QQuickItem* child, QQuickItem* column) {
        // The item's own bounds are united with the rectangle of its children and mapped into the
        // column's coordinates. The half-pixel slack absorbs rounding: a box from -0.3 to 480.4
        // still fits a 480-wide column.
        const QRectF box = child->mapRectToItem(column, child->childrenRect().united(child->boundingRect()));
        return box.left() >= -0.5 && box.right() <= column->width() + 0.5;
    }

    // Goes through the number step as a person would and returns the code cells. It returns
    // nullptr if the code step or the focus move doesn't arrive within waitUntil, so the caller's
    // ASSERT_NE reports it.
    QQuickItem* codeStep() {
        item("phoneInput")->forceActiveFocus();
        typeText(u"13800138000"_s);
        click(item("agreementCheckbox"));
        QTest::keyClick(&view, Qt::Key_Return); // Enter on the number asks for the code
        if (!waitUntil([&] { return login->step() == core::PhoneLogin::Step::Otp; }))
            return nullptr;
        if (!waitUntil([&] { return item("codeInput")->hasActiveFocus(); }))
            return nullptr;
        return item("codeCells");
    }

    // Positioners place their children when the next frame is prepared: draw one.
    void settle() { ASSERT_FALSE(view.grabWindow().isNull()); }

    // Counts the verify-click analytics events the sink recorded. The tests use the count to tell
    // one automatic submit apart from an Enter retry.
    int verifyClicks() { return int(stack->sink.named(u"login_otp_verify_click"_s).size()); }

    // The 50 ms wait lets the scene repaint in the new colour mode before the grab. The file name
    // looks like login-number-en-US-dark.png.
    void screenshot(const QString& name, bool dark) {
        theme->setColorMode(dark ? u"dark"_s : u"light"_s);
        QTest::qWait(50);
        QDir().mkpath(kiwa::testing::paths::screenshotDir());
        const QImage image = view.grabWindow();
        ASSERT_FALSE(image.isNull());
        image.save(kiwa::testing::paths::screenshotDir() + u"/login-"_s + name + u"-"_s + locale +
                   (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
    }

    // This is the default; the parameterised suite overwrites it before the base SetUp runs.
    QString locale = u"en-US"_s;
    // The test moves this clock with advance(), for example by 59 000 ms to run out the resend
    // countdown.
    core::VirtualClock clock;
    kiwa::testing::LocalService service;
    std::unique_ptr<kiwa::testing::SessionWorld> stack;
    std::shared_ptr<components::Translator> translator;
    std::unique_ptr<components::I18n> i18n;
    std::unique_ptr<components::ThemeStore> theme;
    std::unique_ptr<core::PhoneLogin> login;
    std::unique_ptr<core::CountryCodeModel> countries;
    // Declared last, so it is destroyed first, before the objects its QML holds pointers to.
    QQuickView view;
};

// Both languages the interface speaks.
class LoginScreenInLocale : public LoginScreenTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The locale must be assigned before the base SetUp, which builds the translator from it.
    void SetUp() override {
        locale = QString::fromLatin1(GetParam());
        LoginScreenTest::SetUp();
    }
};

TEST_P(LoginScreenInLocale, TheSixthDigitSignsIn) {
    ASSERT_EQ(stack->store->status(), core::AUTH_STATUS_ANON);
    auto* phone = item("phoneInput");
    ASSERT_NE(phone, nullptr);
    phone->forceActiveFocus();
    // Letters are dropped and the field stops at eleven digits.
    typeText(u"138a0013800099"_s);
    EXPECT_EQ(login->phoneNumber(), u"13800138000"_s);
    EXPECT_EQ(phone->property("text").toString(), u"13800138000"_s);
    screenshot(u"number"_s, false);
    screenshot(u"number"_s, true);

    // "Get code" without the agreement asks first; accepting ticks it and sends the code.
    click(item("getCodeButton"));
    // The accept button may not exist until the agreement prompt is created, so null is checked
    // before visibility.
    ASSERT_TRUE(waitUntil([&] { return item("agreementAccept") && item("agreementAccept")->isVisible(); }));
    screenshot(u"agreement"_s, false);
    click(item("agreementAccept"));
    ASSERT_TRUE(waitUntil([&] { return login->step() == core::PhoneLogin::Step::Otp; }))
        << login->error().toStdString();
    EXPECT_TRUE(login->agreementAccepted());
    // Right after the code is sent, the resend label shows 59 seconds. Advancing the virtual clock
    // by 59 000 ms turns it into the ready text.
    EXPECT_EQ(item("resend")->property("text").toString(),
              translator->t(u"login.otpResend"_s).replace(u"{seconds}"_s, u"59"_s));
    clock.advance(59'000);
    EXPECT_EQ(item("resend")->property("text").toString(), translator->t(u"login.otpResendReady"_s));

    // The six cells sit inside the sign-in column.
    QQuickItem* cells = item("codeCells");
    // Typing before focus reaches the code input would send the digits to the previous field.
    ASSERT_TRUE(waitUntil([&] { return item("codeInput")->hasActiveFocus(); }));
    EXPECT_TRUE(fitsIn(cells, cells->parentItem()))
        << "cells " << cells->childrenRect().width() << " wide in a column of "
        << cells->parentItem()->width();
    // Reads the code the service issued for this number with country code 86.
    const QString code = service.lastOtp(u"13800138000"_s, u"86"_s);
    typeText(code.left(5));
    // With five of six digits, submit stays disabled.
    EXPECT_FALSE(item("submitButton")->isEnabled());
    screenshot(u"code"_s, false);
    screenshot(u"code"_s, true);
    // The sixth digit signs in by itself.
    typeText(code.right(1));
    ASSERT_TRUE(waitUntil([&] { return stack->store->status() == core::AUTH_STATUS_AUTHED; }))
        << login->error().toStdString();
    EXPECT_EQ(stack->store->userNo(), u"10000001"_s);
    // Exactly one verify event shows that the sixth digit submitted once and was not followed by a
    // second submit.
    EXPECT_EQ(verifyClicks(), 1);
}

TEST_P(LoginScreenInLocale, AWrongCodeSaysSoInTheInterfacesLanguageWithoutMovingTheBlock) {
    QQuickItem* cells = codeStep();
    ASSERT_NE(cells, nullptr) << login->error().toStdString();
    QQuickItem* submit = item("submitButton");
    settle();
    // Positions are taken after settle() so they reflect laid-out geometry, and they are compared
    // again once the error shows.
    const qreal submitY = submit->mapToScene(QPointF()).y();
    const qreal cellsY = cells->mapToScene(QPointF()).y();

    typeText(u"000000"_s); // the sixth digit submits
    // Waiting for busy to clear as well as for the error makes sure the request has finished.
    ASSERT_TRUE(waitUntil([&] { return !login->error().isEmpty() && !login->busy(); }));
    EXPECT_EQ(verifyClicks(), 1);
    EXPECT_EQ(login->error().toStdString(), translator->t(u"login.otpInvalid"_s).toStdString());
    settle();
    EXPECT_TRUE(item("errorLine")->isVisible());
    EXPECT_EQ(item("errorLine")->property("text").toString().toStdString(),
              translator->t(u"login.otpInvalid"_s).toStdString());
    // The error takes the room kept for it: nothing above or below it moves.
    EXPECT_EQ(submit->mapToScene(QPointF()).y(), submitY);
    EXPECT_EQ(cells->mapToScene(QPointF()).y(), cellsY);
    EXPECT_TRUE(fitsIn(item("errorLine"), cells->parentItem()));
    screenshot(u"code-error"_s, false);
    screenshot(u"code-error"_s, true);

    // Enter tries the code again.
    QTest::keyClick(&view, Qt::Key_Return);
    // The second Enter adds a second verify event, and the same error comes back.
    ASSERT_TRUE(waitUntil([&] { return verifyClicks() == 2 && !login->busy(); }));
    EXPECT_EQ(login->error().toStdString(), translator->t(u"login.otpInvalid"_s).toStdString());
    EXPECT_EQ(stack->store->status(), core::AUTH_STATUS_ANON);

    click(item("backButton"));
    // Going back returns to the number step and empties the entered code, so the cells start
    // blank.
    EXPECT_EQ(login->step(), core::PhoneLogin::Step::Phone);
    EXPECT_TRUE(login->otp().isEmpty());

    // A new code, typed into the cells that were cleared, signs in.
    ASSERT_TRUE(waitUntil([&] { return item("phoneInput")->hasActiveFocus(); }));
    // Enter on the focused number field asks for a new code.
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return login->step() == core::PhoneLogin::Step::Otp && !login->busy(); }));
    ASSERT_TRUE(waitUntil([&] { return item("codeInput")->hasActiveFocus(); }));
    EXPECT_TRUE(item("errorLine")->property("text").toString().isEmpty());
    typeText(service.lastOtp(u"13800138000"_s, u"86"_s));
    ASSERT_TRUE(waitUntil([&] { return stack->store->status() == core::AUTH_STATUS_AUTHED; }))
        << login->error().toStdString();
}

// Runs the suite for both locales. The name generator maps a parameter starting with 'z' to
// "Chinese" and any other to "English".
INSTANTIATE_TEST_SUITE_P(Languages, LoginScreenInLocale, ::testing::Values("zh-CN", "en-US"),
                         [](const auto& info) {
                             return std::string(info.param[0] == 'z' ? "Chinese" : "English");
                         });

} // namespace

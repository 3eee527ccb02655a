// Signs in through the real phone sign-in screen against kiwa-service, offscreen, and saves
// screenshots of both steps in light and dark.

#include "auth_stack.h"
#include "country_codes.h"
#include "i18n.h"
#include "phone_login.h"
#include "screen_fonts.h"
#include "service_process.h"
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

class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiwa::testing::registerScreenFonts();
        core::setMarketRegion(core::MarketRegion::Cn);
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        stack = std::make_unique<kiwa::testing::AuthStack>(service.baseUrl());
        ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
        QString error;
        auto tables = frame::loadTextTablesFromDirectory(QStringLiteral(KIWA_I18N_DIR), &error);
        ASSERT_TRUE(tables.has_value()) << error.toStdString();
        translator = std::make_shared<frame::Translator>(locale, *tables);
        i18n = std::make_unique<frame::I18n>(translator);
        theme = std::make_unique<frame::ThemeStore>(nullptr, [] { return false; });
        login = std::make_unique<core::PhoneLogin>(*stack->store, clock, &stack->analytics,
                                                   [this](const QString& key) { return translator->t(key); });
        countries = std::make_unique<core::CountryCodeModel>(core::MarketRegion::Cn);

        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        view.rootContext()->setContextProperty(u"theme"_s, theme.get());
        view.setInitialProperties({{u"login"_s, QVariant::fromValue<QObject*>(login.get())},
                                   {u"countryCodes"_s, QVariant::fromValue<QObject*>(countries.get())},
                                   {u"i18n"_s, QVariant::fromValue<QObject*>(i18n.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 640);
        view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Login/LoginScreen.qml"_s));
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QQuickItem* item(const char* name) {
        return view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    }

    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }

    void typeText(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(&view, char(c.toLatin1()));
    }

    void screenshot(const QString& name, bool dark) {
        theme->setColorMode(dark ? u"dark"_s : u"light"_s);
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral(KIWA_SCREENSHOT_DIR));
        const QImage image = view.grabWindow();
        ASSERT_FALSE(image.isNull());
        image.save(QStringLiteral(KIWA_SCREENSHOT_DIR) + u"/login-"_s + name +
                   (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
    }

    QString locale = u"en-US"_s;
    core::VirtualClock clock;
    kiwa::testing::ServiceProcess service;
    std::unique_ptr<kiwa::testing::AuthStack> stack;
    std::shared_ptr<frame::Translator> translator;
    std::unique_ptr<frame::I18n> i18n;
    std::unique_ptr<frame::ThemeStore> theme;
    std::unique_ptr<core::PhoneLogin> login;
    std::unique_ptr<core::CountryCodeModel> countries;
    QQuickView view;
};

TEST_F(LoginScreenTest, SignsInThroughTheScreen) {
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
    ASSERT_TRUE(waitUntil([&] { return item("agreementAccept") && item("agreementAccept")->isVisible(); }));
    screenshot(u"agreement"_s, false);
    click(item("agreementAccept"));
    ASSERT_TRUE(waitUntil([&] { return login->step() == core::LOGIN_STEP_OTP; }))
        << login->error().toStdString();
    EXPECT_TRUE(login->agreementAccepted());
    EXPECT_EQ(item("resend")->property("text").toString(), u"Resend in 59s"_s);
    clock.advance(59'000);
    EXPECT_EQ(item("resend")->property("text").toString(), u"Resend"_s);

    ASSERT_TRUE(waitUntil([&] { return item("codeInput")->hasActiveFocus(); }));
    typeText(service.lastOtp(u"13800138000"_s, u"86"_s).left(5));
    EXPECT_FALSE(item("submitButton")->isEnabled());
    screenshot(u"code"_s, false);
    screenshot(u"code"_s, true);
    typeText(service.lastOtp(u"13800138000"_s, u"86"_s).right(1));
    EXPECT_TRUE(item("submitButton")->isEnabled());
    click(item("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return stack->store->status() == core::AUTH_STATUS_AUTHED; }))
        << login->error().toStdString();
    EXPECT_EQ(stack->store->userNo(), u"10000001"_s);
}

TEST_F(LoginScreenTest, WrongCodeShowsTheErrorLine) {
    item("phoneInput")->forceActiveFocus();
    typeText(u"13800138000"_s);
    click(item("agreementCheckbox"));
    EXPECT_TRUE(login->agreementAccepted());
    click(item("getCodeButton"));
    ASSERT_TRUE(waitUntil([&] { return login->step() == core::LOGIN_STEP_OTP; }));
    ASSERT_TRUE(waitUntil([&] { return item("codeInput")->hasActiveFocus(); }));
    typeText(u"000000"_s);
    click(item("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return !login->error().isEmpty(); }));
    EXPECT_TRUE(item("errorLine")->isVisible());
    screenshot(u"code-error"_s, false);
    click(item("backButton"));
    EXPECT_EQ(login->step(), core::LOGIN_STEP_PHONE);
    EXPECT_TRUE(login->otp().isEmpty());
}

} // namespace

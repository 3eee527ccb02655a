/*
 * Tests the phone, e-mail and country-code rules on their own, then the field handling of
 * PhoneLogin against an unreachable address with a virtual clock. A table of area codes checks
 * minimum and maximum digits and the input limit, which counts typed characters including
 * formatting. The market region is a shared setting: tests that change it set it back to Cn.
 */
#include "app_config.h"
#include "country_codes.h"
#include "phone_login.h"
#include "phone_rules.h"
#include "session_world.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace Qt::StringLiterals;

namespace {

// `limit` is the character limit of the input field. For area code 1 it is 14, the length of
// "(212) 555-0100", which is more than the 10 digits allowed.
struct RuleCase {
    QString areaCode;
    int min, max, limit;
};

class PhoneNumberRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PhoneNumberRuleTest, LimitsAndValidity) {
    const RuleCase c = GetParam();
    const PhoneNumberRule rule = phoneNumberRuleFor(c.areaCode);
    EXPECT_EQ(rule.minDigits, c.min);
    EXPECT_EQ(rule.maxDigits, c.max);
    EXPECT_EQ(rule.inputLimit, c.limit);
    // Sanitising keeps only digits, including the leading 1 from "+1", and cuts to the maximum.
    // For "86" the result is "12345678901".
    const QString typed = u"+1 (234) 567-8901 2345 6789"_s; // 19 digits with formatting
    EXPECT_EQ(sanitizePhoneInput(typed, c.areaCode), u"1234567890123456789"_s.left(c.max));
    // Checks each boundary one below and one above. For "44" that means 5 digits fail, 6 and 15
    // pass, and 16 fails.
    EXPECT_FALSE(isPhoneNumberValid(u"1"_s.repeated(c.min - 1), c.areaCode));
    EXPECT_TRUE(isPhoneNumberValid(u"1"_s.repeated(c.min), c.areaCode));
    EXPECT_TRUE(isPhoneNumberValid(u"1"_s.repeated(c.max), c.areaCode));
    EXPECT_FALSE(isPhoneNumberValid(u"1"_s.repeated(c.max + 1), c.areaCode));
}

INSTANTIATE_TEST_SUITE_P(AreaCodes, PhoneNumberRuleTest,
                         ::testing::Values(RuleCase{u"86"_s, 11, 11, 11}, RuleCase{u"+852"_s, 8, 8, 8},
                                           RuleCase{u"853"_s, 8, 8, 8}, RuleCase{u"886"_s, 9, 9, 9},
                                           RuleCase{u"1"_s, 10, 10, 14}, RuleCase{u"44"_s, 6, 15, 15}));

// US numbers are formatted step by step: "(" comes first, the fourth digit adds ") " and the
// seventh adds "-". Digits beyond ten are dropped, so "212555010099" shows as "(212) 555-0100".
// Other area codes show the digits unchanged.
TEST(PhoneRules, FormattingMaskingAndAreaCodes) {
    const std::pair<QString, QString> us[] = {{u""_s, u""_s},
                                              {u"2"_s, u"(2"_s},
                                              {u"212"_s, u"(212"_s},
                                              {u"2125"_s, u"(212) 5"_s},
                                              {u"2125550"_s, u"(212) 555-0"_s},
                                              {u"2125550100"_s, u"(212) 555-0100"_s},
                                              {u"212555010099"_s, u"(212) 555-0100"_s}};
    for (const auto& [digits, shown] : us)
        EXPECT_EQ(formatPhoneForDisplay(digits, u"1"_s), shown) << digits.toStdString();
    EXPECT_EQ(formatPhoneForDisplay(u"13800138000"_s, u"86"_s), u"13800138000"_s);

    // Masking keeps the first 3 and the last 4 digits with "****" between them. The 7 digits
    // "1234567" become "123****4567", while 6 digits are shown whole.
    EXPECT_EQ(maskPhoneNumber(u"13800138000"_s, u"86"_s), u"+86 138****8000"_s);
    EXPECT_EQ(maskPhoneNumber(u"1234567"_s, u"44"_s), u"+44 123****4567"_s);
    EXPECT_EQ(maskPhoneNumber(u"123456"_s, u"44"_s), u"+44 123456"_s);

    // A leading '+' is stripped. An empty code falls back to the region's default: 86 and 11
    // digits in Cn, 1 and 10 digits overseas.
    setMarketRegion(MarketRegion::Cn);
    EXPECT_EQ(normalizeAreaCode(u"+852"_s), u"852"_s);
    EXPECT_EQ(normalizeAreaCode(u"+"_s), u"86"_s);
    EXPECT_EQ(PHONE_DIGITS_LENGTH(), 11);
    setMarketRegion(MarketRegion::Overseas);
    EXPECT_EQ(normalizeAreaCode(u""_s), u"1"_s);
    EXPECT_EQ(PHONE_DIGITS_LENGTH(), 10);
    setMarketRegion(MarketRegion::Cn);
}

TEST(EmailRules, NormaliseThenMatch) {
    EXPECT_EQ(normalizeEmail(u"  Mika@Kiwa.Chat "_s), u"mika@kiwa.chat"_s);
    for (const QString& ok : {u"a@b.c"_s, u" Mika@Kiwa.Chat "_s, u"x.y+z@mail.example.org"_s})
        EXPECT_TRUE(isEmailValid(ok)) << ok.toStdString();
    for (const QString& bad : {u""_s, u"a@b"_s, u"@b.c"_s, u"a@.c"_s, u"a@b."_s, u"a b@c.d"_s, u"a@@b.c"_s})
        EXPECT_FALSE(isEmailValid(bad)) << bad.toStdString();
}

// The filter matches a code prefix written with "+" (two rows here, 852 first) or a name
// regardless of case. The Cn model lists the mainland entry first.
TEST(CountryCodes, FilterByNameOrCode) {
    CountryCodeModel model(MarketRegion::Overseas);
    EXPECT_EQ(model.rowCount(), countryCodes().size());
    model.setFilter(u"+85"_s);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), CountryCodeModel::AreaCodeRole).toString(), u"852"_s);
    model.setFilter(u"japan"_s);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), CountryCodeModel::NameRole).toString(), u"Japan"_s);
    CountryCodeModel cn(MarketRegion::Cn);
    EXPECT_EQ(cn.data(cn.index(0), CountryCodeModel::NameRole).toString(), u"中国大陆"_s);
}

// The field rules of the sign-in screen, without a network (nothing here sends a request).
class PhoneFieldTest : public ::testing::Test {
protected:
    VirtualClock clock;
    // Nothing listens on port 1, so any request would fail. These tests check that no request is
    // made at all.
    kiwa::testing::SessionWorld stack{u"http://127.0.0.1:1"_s, clock};
};

// Changing the area code cuts the digits already entered: 11 digits become "13800138" for 852. The
// input limit follows the new code.
TEST_F(PhoneFieldTest, DigitsCutToTheAreaCodesMaximum) {
    setMarketRegion(MarketRegion::Cn);
    PhoneLogin login(*stack.store, clock, nullptr, {});
    EXPECT_EQ(login.areaCode(), u"86"_s);
    EXPECT_EQ(login.phoneInputLimit(), 11);
    login.setPhoneInput(u"138 0013-8000 999"_s);
    EXPECT_EQ(login.phoneNumber(), u"13800138000"_s);
    EXPECT_TRUE(login.phoneValid());

    login.setAreaCode(u"+852"_s);
    EXPECT_EQ(login.areaCode(), u"852"_s);
    EXPECT_EQ(login.phoneNumber(), u"13800138"_s);
    EXPECT_EQ(login.phoneInputLimit(), 8);

    login.setAreaCode(u"1"_s);
    login.setPhoneInput(u"(212) 555-0100 77"_s);
    EXPECT_EQ(login.phoneNumber(), u"2125550100"_s);
    EXPECT_EQ(login.displayPhone(), u"(212) 555-0100"_s);
    EXPECT_EQ(login.phoneInputLimit(), 14);
    EXPECT_EQ(login.maskedPhone(), u"+1 212****0100"_s);

    // Non-digits are dropped and the result is cut to six digits: "12a3 4567" becomes "123456".
    login.setOtpInput(u"12a3 4567"_s);
    EXPECT_EQ(login.otp(), u"123456"_s);
    EXPECT_TRUE(login.otpComplete());
}

// requestCode does nothing for an invalid number (10 digits here). For a valid one it only asks
// for agreement confirmation, leaving the screen idle and sending nothing.
TEST_F(PhoneFieldTest, GetCodeAsksForTheAgreementFirst) {
    PhoneLogin login(*stack.store, clock, nullptr, {});
    QSignalSpy asked(&login, &PhoneLogin::agreementConfirmationRequested);
    login.setPhoneInput(u"1380013800"_s);
    login.requestCode(); // invalid number: nothing happens
    EXPECT_EQ(asked.count(), 0);
    login.setPhoneInput(u"13800138000"_s);
    login.requestCode();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(login.busy());
    EXPECT_TRUE(stack.outcomes.empty());
}

} // namespace

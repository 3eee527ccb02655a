/*
 * Pure string helpers for the sign-in fields. Each one reduces its input to ASCII digits through
 * digitsOf before comparing or counting, so "+852", "852" and " 8 5 2" are the same area code.
 * phoneNumberRuleFor is the one length table that validation, input cutting and the input limit
 * all consult; display formatting and masking only change presentation.
 */
#include "phone_rules.h"

#include "app_config.h"

#include <QRegularExpression>

namespace kiwa::core {

int PHONE_DIGITS_LENGTH() {
    // The choice depends on the region alone, never on an area code.
    return isOverseas() ? US_PHONE_DIGITS_LENGTH : CN_PHONE_DIGITS_LENGTH;
}

namespace {
QString digitsOf(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}
} // namespace

PhoneNumberRule phoneNumberRuleFor(const QString& areaCode) {
    const QString code = digitsOf(areaCode);
    if (code == QLatin1String("86"))
        return {CN_PHONE_DIGITS_LENGTH, CN_PHONE_DIGITS_LENGTH, CN_PHONE_DIGITS_LENGTH};
    if (code == QLatin1String("852") || code == QLatin1String("853"))
        return {8, 8, 8};
    if (code == QLatin1String("886"))
        return {9, 9, 9};
    if (code == QLatin1String("1"))
        return {US_PHONE_DIGITS_LENGTH, US_PHONE_DIGITS_LENGTH, 14};
    // Unlisted codes, including an empty one, fall to the 6 to 15 digit range.
    return {INTERNATIONAL_PHONE_MIN_LENGTH, INTERNATIONAL_PHONE_MAX_LENGTH, INTERNATIONAL_PHONE_MAX_LENGTH};
}

QString normalizeAreaCode(const QString& areaCode) {
    const QString digits = digitsOf(areaCode);
    return digits.isEmpty() ? getDefaultLoginAreaCode() : digits;
}

QString sanitizePhoneInput(const QString& text, const QString& areaCode) {
    // Under "1", "(212) 555-0100 9" gives "2125550100": its digits cut at 10.
    return digitsOf(text).left(phoneNumberRuleFor(areaCode).maxDigits);
}

int countDigits(const QString& text) {
    return int(digitsOf(text).size());
}

bool isPhoneNumberValid(const QString& phoneNumber, const QString& areaCode) {
    const PhoneNumberRule rule = phoneNumberRuleFor(areaCode);
    const int n = countDigits(phoneNumber);
    // Formatting characters are not counted, so "(212) 555-0100" under "1" is valid.
    return n >= rule.minDigits && n <= rule.maxDigits;
}

QString formatPhoneForDisplay(const QString& phoneNumber, const QString& areaCode) {
    if (digitsOf(areaCode) != QLatin1String("1"))
        return phoneNumber;
    const QString d = digitsOf(phoneNumber);
    if (d.isEmpty())
        return QString();
    // Partial numbers are formatted as typed: "21" gives "(21", and "2125" gives "(212) 5".
    QString out = QLatin1Char('(') + d.left(3);
    if (d.size() > 3)
        out += QStringLiteral(") ") + d.mid(3, 3);
    if (d.size() > 6)
        out += QLatin1Char('-') + d.mid(6, 4);
    return out;
}

QString maskPhoneNumber(const QString& phoneNumber, const QString& areaCode) {
    const QString prefix = QLatin1Char('+') + areaCode + QLatin1Char(' ');
    // The length test counts the characters of phoneNumber as given, and areaCode goes into the
    // prefix unnormalised.
    if (phoneNumber.size() < 7)
        return prefix + phoneNumber;
    return prefix + phoneNumber.left(3) + QStringLiteral("****") + phoneNumber.right(4);
}

QString normalizeEmail(const QString& email) {
    return email.trimmed().toLower();
}

bool isEmailValid(const QString& email) {
    // The static pattern is compiled once and shared by all calls.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(normalizeEmail(email)).hasMatch();
}

} // namespace kiwa::core

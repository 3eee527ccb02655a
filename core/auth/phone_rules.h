#pragma once

// The rules of the phone and e-mail sign-in fields: digits per area code, the formatted and masked
// numbers, and the e-mail address check.

#include <QString>

namespace kiwa::core {

inline constexpr int CN_PHONE_DIGITS_LENGTH = 11;
inline constexpr int US_PHONE_DIGITS_LENGTH = 10;
inline constexpr int INTERNATIONAL_PHONE_MIN_LENGTH = 6;
inline constexpr int INTERNATIONAL_PHONE_MAX_LENGTH = 15;
// 10 overseas, else 11.
int PHONE_DIGITS_LENGTH();

struct PhoneNumberRule {
    int minDigits;
    int maxDigits;
    int inputLimit; // characters the field accepts (the "1" field shows the formatted number)
};

// The rule of an area code (given with or without "+"): "86" 11/11/11; "852", "853" 8/8/8;
// "886" 9/9/9; "1" 10/10/14; any other 6/15/15.
PhoneNumberRule phoneNumberRuleFor(const QString& areaCode);

// The digits of `areaCode`, or the region's default area code when there are none.
QString normalizeAreaCode(const QString& areaCode);
// Typed text to what the field keeps: its digits, cut to the area code's maximum.
QString sanitizePhoneInput(const QString& text, const QString& areaCode);
// The number of decimal digits in `text`.
int countDigits(const QString& text);
bool isPhoneNumberValid(const QString& phoneNumber, const QString& areaCode);
// "(212) 555-0100" for area code "1" (digits past the tenth are not shown); the digits otherwise.
QString formatPhoneForDisplay(const QString& phoneNumber, const QString& areaCode);
// "+86 138****8000"; numbers shorter than 7 digits are shown whole: "+852 12345".
QString maskPhoneNumber(const QString& phoneNumber, const QString& areaCode);

// Trimmed, then lower-cased.
QString normalizeEmail(const QString& email);
// After normalising: non-blank, non-"@" characters, "@", such characters, ".", such characters.
bool isEmailValid(const QString& email);

} // namespace kiwa::core

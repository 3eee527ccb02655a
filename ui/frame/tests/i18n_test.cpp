/*
 * Tests the text tables and translator behind the interface's languages. The shipped zh-CN and
 * en-US tables are checked for equal keys, filled texts, matching placeholders, key-family counts,
 * complete plural pairs and exact quoted texts. A small fixture pins the lookup rules: fallback
 * from English to Chinese to the key, substitution of present values only, and plural choice.
 * Locale selection, table parsing and loading errors, the process-wide installed translator, and
 * QML use through the I18n object and I18nText come last. Shipped tables load once per suite and
 * are shared; LogCapture swaps Qt's process-wide message handler for its lifetime.
 */
#include "i18n.h"
#include "interface_plugins.h"
#include "qml_instances.h"
#include "test_paths.h"

#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kiwa::frame {
namespace {

using namespace Qt::StringLiterals;

// Collects what Qt logs while it lives (one test at a time; the handler is process-wide).
class LogCapture {
public:
    LogCapture() {
        // Lines from an earlier capture are dropped first. The previous handler is kept so the
        // destructor can put it back.
        s_lines = {};
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // The earlier handler is restored rather than reset to Qt's default, so output set up before
    // the capture keeps working afterwards.
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    int count(const QString& needle) const {
        // Matches by substring over "category message", so a needle can hit either the category or
        // the message text.
        return int(std::count_if(s_lines.begin(), s_lines.end(),
                                 [&](const QString& line) { return line.contains(needle); }));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        // A null category becomes an empty string, so such a line starts with a single space.
        s_lines << QString::fromUtf8(context.category ? context.category : "") + u' ' + message;
    }

    // Static because a Qt message handler is a plain function pointer with no object to reach.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

std::string str(const QString& text) {
    return text.toStdString();
}

// ---- The shipped tables ----------------------------------------------------------------------

class ShippedTablesTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The error is stored rather than asserted here, so SetUp can
    // fail each test with the reason. On failure the tables are left empty.
    static void SetUpTestSuite() {
        QString error;
        auto loaded = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        s_loadError = error;
        s_tables = loaded.value_or(components::TextTables{});
    }

    void SetUp() override { ASSERT_TRUE(s_loadError.isEmpty()) << str(s_loadError); }

    static const components::TextTable& zh() { return s_tables[u"zh-CN"_s]; }
    static const components::TextTable& en() { return s_tables[u"en-US"_s]; }

    static inline components::TextTables s_tables;
    static inline QString s_loadError;
};

// Collects the names inside braces as a set, so order and repeats do not matter: "{a} and {a}" and
// "{a}" give the same set.
QSet<QString> placeholderNames(const QString& text) {
    static const QRegularExpression placeholder(u"\\{([A-Za-z0-9_]+)\\}"_s);
    QSet<QString> names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

TEST_F(ShippedTablesTest, BothLocalesHoldTheSameKeys) {
    // Both tables must hold exactly 1165 keys. The two-way contains check then catches tables of
    // equal size whose keys differ.
    EXPECT_EQ(zh().size(), 1165);
    EXPECT_EQ(en().size(), 1165);
    for (auto it = zh().constBegin(); it != zh().constEnd(); ++it)
        EXPECT_TRUE(en().contains(it.key())) << "missing in en-US: " << str(it.key());
    for (auto it = en().constBegin(); it != en().constEnd(); ++it)
        EXPECT_TRUE(zh().contains(it.key())) << "missing in zh-CN: " << str(it.key());
}

TEST_F(ShippedTablesTest, EveryTextIsFilledAndUsesTheSamePlaceholdersInBothLanguages) {
    // Unlike placeholderNames, this pattern has no capture group. It is only used to strip every
    // well-formed placeholder, so any brace left over is malformed.
    static const QRegularExpression placeholder(u"\\{[A-Za-z0-9_]+\\}"_s);
    for (auto it = zh().constBegin(); it != zh().constEnd(); ++it) {
        const QString& key = it.key();
        const QString zhText = it.value();
        const QString enText = en().value(key);
        EXPECT_FALSE(zhText.trimmed().isEmpty()) << "empty zh-CN text: " << str(key);
        EXPECT_FALSE(enText.trimmed().isEmpty()) << "empty en-US text: " << str(key);
        EXPECT_EQ(placeholderNames(zhText), placeholderNames(enText)) << "placeholders differ: " << str(key);
        // A brace outside a well-formed placeholder is a typo ("{count" or "{ name }").
        for (const QString& text : {zhText, enText}) {
            // A copy is made because remove() changes the string in place and text is a const
            // reference.
            const QString rest = QString(text).remove(placeholder);
            EXPECT_FALSE(rest.contains(u'{') || rest.contains(u'}')) << "stray brace: " << str(key);
        }
    }
}

TEST_F(ShippedTablesTest, KeyFamiliesHaveTheirSizes) {
    // clang-format off
    const std::map<std::string, int> expected{
        {"space", 136},       {"chat", 138},         {"onboarding", 94},    {"divination", 86},
        {"recharge", 55},     {"group", 51},         {"login", 48},         {"reminder", 46},
        {"me", 43},           {"profile", 43},       {"addFriends", 44},    {"missions", 34},
        {"feedback", 33},     {"costume", 32},       {"gift", 24},          {"teenMode", 20},
        {"conversations", 18}, {"friendReco", 18},   {"notebook", 16},      {"archive", 15},
        {"wallet", 14},       {"desktopUpdate", 12}, {"common", 10},        {"chatSearch", 10},
        {"scan", 16},         {"privacy", 9},        {"appearance", 13},     {"notify", 8},
        {"myQr", 11},         {"scaffold", 7},       {"desktopLogin", 7},   {"nbti", 7},
        {"permission", 6},    {"reminderRecommend", 5}, {"tabs", 4},        {"desktopNotify", 7},
        {"aiConsent", 5},     {"push", 3},           {"friendGuide", 2},    {"home", 2},
        {"launchPopup", 2},   {"friendProfile", 2},  {"clipboardInvite", 1}, {"feedbackInput", 4},
        {"tools", 1},          {"globalSearch", 3},
    };
    // clang-format on
    std::map<std::string, int> actual;
    // The family is the text before the first dot, so "common.ok" counts for "common", and a key
    // with no dot counts as a family of its own. Comparing whole maps reports missing families,
    // extra families and wrong counts together.
    for (auto it = en().constBegin(); it != en().constEnd(); ++it)
        ++actual[str(it.key().section(u'.', 0, 0))];
    EXPECT_EQ(actual, expected);
}

TEST_F(ShippedTablesTest, PluralKeysComeInCompletePairs) {
    std::set<std::string> bases;
    for (auto it = en().constBegin(); it != en().constEnd(); ++it) {
        const QString& key = it.key();
        // The base is the key minus its suffix: "common.itemCount_one" gives "common.itemCount".
        for (QLatin1String suffix : {"_one"_L1, "_other"_L1}) {
            if (key.endsWith(suffix))
                bases.insert(str(key.chopped(suffix.size())));
        }
    }
    // Exactly these two bases may exist. The loop then makes each base found from one suffix also
    // have the other suffix.
    EXPECT_EQ(bases, (std::set<std::string>{"common.itemCount", "friendReco.mention"}));
    for (const std::string& base : bases) {
        const QString key = QString::fromStdString(base);
        EXPECT_TRUE(en().contains(key + u"_one"_s)) << base;
        EXPECT_TRUE(en().contains(key + u"_other"_s)) << base;
    }
}

// Texts that other screens quote word for word; an empty zh means only the English is fixed.
struct QuotedText {
    const char* key;
    const char* en;
    const char* zh;
};

void PrintTo(const QuotedText& row, std::ostream* out) {
    *out << row.key;
}

class QuotedTextTest : public ShippedTablesTest, public ::testing::WithParamInterface<QuotedText> {};

TEST_P(QuotedTextTest, IsExact) {
    const QuotedText& row = GetParam();
    const QString key = QString::fromUtf8(row.key);
    ASSERT_TRUE(en().contains(key)) << row.key;
    EXPECT_EQ(en().value(key), QString::fromUtf8(row.en)) << row.key;
    // An empty zh string leaves the Chinese text unchecked, since only its first character is
    // tested.
    if (*row.zh) {
        EXPECT_EQ(zh().value(key), QString::fromUtf8(row.zh)) << row.key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedTextTest,
    ::testing::Values(
        QuotedText{"common.ok", "OK", "确定"}, QuotedText{"common.loading", "Loading…", ""},
        QuotedText{"common.loadFailed", "Couldn't load", ""},
        QuotedText{"common.itemCount_one", "{count} item", ""},
        QuotedText{"common.itemCount_other", "{count} items", ""},
        QuotedText{"desktopNotify.newMessage", "You have a new message", "你收到一条新消息"},
        QuotedText{"desktopNotify.trayIgnoreAll", "Ignore all", "忽略全部"},
        QuotedText{"desktopNotify.trayMore", "{count} more conversations with new messages",
                   "还有 {count} 个会话有新消息"},
        QuotedText{"desktopNotify.permissionHint",
                   "System notifications are off, so message banners can't show. Tap to open settings.",
                   "系统通知没开，收不到新消息横幅，点这里去打开"},
        QuotedText{"conversations.dmTitle", "Private chat with Dezo", "与小章鱼的私聊"},
        QuotedText{"conversations.previewVoice", "[Voice message]", "[语音]"},
        QuotedText{"desktopUpdate.title", "Update available: {version}", "发现新版本 {version}"},
        QuotedText{"aiConsent.accept", "Agree & Continue", "同意并继续"},
        QuotedText{"login.errorFallback", "Network error. Please try again.", "网络错误，请重试"},
        QuotedText{"friendGuide.pairLine", "Every friend you add: {reward} shells each, plus a new octopus",
                   "每加一位好友，你们各得 {reward} 贝壳，还多一只小章鱼"},
        QuotedText{"group.leaveNoteMatched", "They won't be affected; your private chat will be deleted too",
                   "离开后 ta 不受影响；你的私聊会一起删除"},
        QuotedText{"missions.claimedElsewhereSolo", "Claimed on another island", "你在别的岛领过啦"},
        QuotedText{"missions.claimedElsewhere", "Claimed on another island", "你们在别的岛领过啦"},
        QuotedText{"space.theme.atelier", "Plant atelier", "植物工坊"},
        QuotedText{"reminder.weekdayShorts", "Mon,Tue,Wed,Thu,Fri,Sat,Sun", "一,二,三,四,五,六,日"},
        QuotedText{"reminder.dateMd", "{m}/{d} {time}", "{m}月{d}日 {time}"},
        QuotedText{"divination.tarot.direction.self", "How I’m doing", "自我状态"},
        QuotedText{"feedback.categoryPayment", "Pricing & payment", "价格与支付"},
        QuotedText{"chat.card.foundedPrefix", "Since ", ""},
        QuotedText{"gift.recordLine", " sent {name}", ""}));

// The plural and placeholder rules on the shipped tables, as other screens use them.
TEST_F(ShippedTablesTest, PluralLookupsReadNaturally) {
    // t with the _other key substitutes count directly. tp picks _one for exactly 1 and _other for
    // everything else, 0 included, and fills {count} from the number.
    const components::Translator english(u"en-US"_s, s_tables);
    EXPECT_EQ(english.t(u"common.itemCount_other"_s, {{u"count"_s, 3}}), u"3 items"_s);
    EXPECT_EQ(english.tp(u"common.itemCount"_s, 1), u"1 item"_s);
    EXPECT_EQ(english.tp(u"common.itemCount"_s, 0), u"0 items"_s);
    EXPECT_EQ(english.tp(u"friendReco.mention"_s, 1), u"Mentioned once"_s);
    EXPECT_EQ(english.tp(u"friendReco.mention"_s, 4), u"Mentioned 4 times"_s);
    const components::Translator chinese(u"zh-CN"_s, s_tables);
    // The Chinese table uses the same text for both plural forms, so 3 reads "3 项".
    EXPECT_EQ(chinese.tp(u"common.itemCount"_s, 3), u"3 项"_s);
    EXPECT_EQ(chinese.t(u"desktopNotify.trayMore"_s, {{u"count"_s, 2}}), u"还有 2 个会话有新消息"_s);
}

// ---- Lookup rules on a small fixture --------------------------------------------------------

components::TextTables fixtureTables() {
    // The fixture holds one key per rule: "onlyZh" is absent in English, "emptyEn" is empty in
    // English, "pair" has two placeholders, and "items" is a plural pair.
    components::TextTables tables;
    tables.insert(u"zh-CN"_s, components::TextTable{
                                  {u"greet"_s, u"你好 {name}"_s},
                                  {u"onlyZh"_s, u"只有中文"_s},
                                  {u"emptyEn"_s, u"中文兜底"_s},
                                  {u"pair"_s, u"{a} 和 {b}"_s},
                                  {u"items_one"_s, u"{count} 项"_s},
                                  {u"items_other"_s, u"{count} 项"_s},
                              });
    tables.insert(u"en-US"_s, components::TextTable{
                                  {u"greet"_s, u"Hi {name}"_s},
                                  {u"emptyEn"_s, QString()},
                                  {u"pair"_s, u"{a} and {b}"_s},
                                  {u"items_one"_s, u"{count} item"_s},
                                  {u"items_other"_s, u"{count} items"_s},
                              });
    return tables;
}

struct LookupCase {
    const char* locale;
    const char* key;
    const char* expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.locale << ' ' << c.key;
}

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsTheTextOrFallsBack) {
    const LookupCase& c = GetParam();
    // A fresh translator is built per case, so no case depends on another's lookups.
    const components::Translator translator(QString::fromUtf8(c.locale), fixtureTables());
    EXPECT_EQ(translator.t(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LookupTest,
    ::testing::Values(
        // Without values the text comes back as it stands, placeholders included.
        LookupCase{"en-US", "greet", "Hi {name}"}, LookupCase{"zh-CN", "greet", "你好 {name}"},
        // English absent or empty: the Chinese text.
        LookupCase{"en-US", "onlyZh", "只有中文"}, LookupCase{"en-US", "emptyEn", "中文兜底"},
        // In neither table: the key itself.
        LookupCase{"en-US", "nowhere", "nowhere"}, LookupCase{"zh-CN", "nowhere", "nowhere"}));

struct SubstitutionCase {
    const char* name;
    QVariantMap values;
    const char* expected;
};

void PrintTo(const SubstitutionCase& c, std::ostream* out) {
    *out << c.name;
}

class SubstitutionTest : public ::testing::TestWithParam<SubstitutionCase> {};

TEST_P(SubstitutionTest, ReplacesPresentValuesOnly) {
    const components::Translator translator(u"en-US"_s, fixtureTables());
    EXPECT_EQ(translator.t(u"pair"_s, GetParam().values), QString::fromUtf8(GetParam().expected));
}

// Invalid variants, null and JSON null leave their placeholder as written. Zero, empty strings,
// doubles and false are printed. Names not present in the text are ignored, and the replacement is
// a single pass. The last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Values, SubstitutionTest,
    ::testing::Values(
        SubstitutionCase{"texts", {{u"a"_s, u"tea"_s}, {u"b"_s, u"cake"_s}}, "tea and cake"},
        SubstitutionCase{"zeroAndEmpty", {{u"a"_s, 0}, {u"b"_s, u""_s}}, "0 and "},
        SubstitutionCase{"numbersAndBools", {{u"a"_s, 2.5}, {u"b"_s, false}}, "2.5 and false"},
        SubstitutionCase{"invalidVariant", {{u"a"_s, QVariant()}, {u"b"_s, 1}}, "{a} and 1"},
        SubstitutionCase{"nullValue", {{u"a"_s, QVariant::fromValue(nullptr)}, {u"b"_s, 1}}, "{a} and 1"},
        SubstitutionCase{"jsonNull", QJsonObject{{u"a"_s, QJsonValue::Null}, {u"b"_s, u"x"_s}}.toVariantMap(),
                         "{a} and x"},
        SubstitutionCase{"unrelatedName", {{u"c"_s, u"unused"_s}}, "{a} and {b}"},
        // A value that looks like a placeholder is inserted as it is, not expanded again.
        SubstitutionCase{"noSecondPass", {{u"a"_s, u"{b}"_s}, {u"b"_s, u"z"_s}}, "{b} and z"}),
    [](const ::testing::TestParamInfo<SubstitutionCase>& info) { return std::string(info.param.name); });

struct PluralCase {
    const char* name;
    double count;
    QVariantMap values;
    const char* expected;
};

void PrintTo(const PluralCase& c, std::ostream* out) {
    *out << c.name;
}

class PluralTest : public ::testing::TestWithParam<PluralCase> {};

TEST_P(PluralTest, PicksOneOnlyForExactlyOne) {
    const components::Translator translator(u"en-US"_s, fixtureTables());
    EXPECT_EQ(translator.tp(u"items"_s, GetParam().count, GetParam().values),
              QString::fromUtf8(GetParam().expected));
}

// Only a count of exactly 1 selects _one; 0, 1.5 and -1 take _other. A "count" in the values
// replaces the numeric one in the text, and a null "count" leaves {count} standing.
INSTANTIATE_TEST_SUITE_P(
    Counts, PluralTest,
    ::testing::Values(
        PluralCase{"one", 1, {}, "1 item"}, PluralCase{"zero", 0, {}, "0 items"},
        PluralCase{"three", 3, {}, "3 items"}, PluralCase{"fraction", 1.5, {}, "1.5 items"},
        PluralCase{"negativeOne", -1, {}, "-1 items"},
        // An explicit count in the values wins over the counted one, null included.
        PluralCase{"explicitCount", 1, {{u"count"_s, u"one"_s}}, "one item"},
        PluralCase{"explicitNullCount", 2, {{u"count"_s, QVariant::fromValue(nullptr)}}, "{count} items"}),
    [](const ::testing::TestParamInfo<PluralCase>& info) { return std::string(info.param.name); });

TEST(TranslatorTest, AMissingKeyIsLoggedOnce) {
    const components::Translator translator(u"en-US"_s, fixtureTables());
    // The capture starts after the translator is built, so only lookup messages are counted.
    LogCapture log;
    EXPECT_EQ(translator.t(u"nowhere.toBeFound"_s), u"nowhere.toBeFound"_s);
    // tp on a missing key returns the plural key it tried, here with _other for 2, which is a
    // second distinct missing key.
    EXPECT_EQ(translator.tp(u"nowhere.toBeFound"_s, 2), u"nowhere.toBeFound_other"_s);
    EXPECT_EQ(translator.t(u"nowhere.toBeFound"_s), u"nowhere.toBeFound"_s);
    // Three lookups give two messages: "nowhere.toBeFound" and "nowhere.toBeFound_other", with the
    // repeated first key not logged again.
    EXPECT_EQ(log.count(u"kiwa.frame.i18n"_s), 2); // one per distinct key
    // The quoted needle matches only the exact key. The _other message holds the opening quote
    // before the name but no closing quote right after it.
    EXPECT_EQ(log.count(u"\"nowhere.toBeFound\""_s), 1);
}

// ---- Locale and loading -----------------------------------------------------------------------

TEST(LocaleTest, FollowsTheMarketRegionOnly) {
    // With an explicit region the locale follows it directly; with no argument, getInitialLocale
    // reads the region set through setMarketRegion.
    EXPECT_EQ(components::getInitialLocale(core::MarketRegion::Overseas), u"en-US"_s);
    EXPECT_EQ(components::getInitialLocale(core::MarketRegion::Cn), u"zh-CN"_s);
    core::setMarketRegion(core::MarketRegion::Overseas);
    EXPECT_EQ(components::getInitialLocale(), u"en-US"_s);
    // The process-wide region is left at Cn when this test ends.
    core::setMarketRegion(core::MarketRegion::Cn);
    EXPECT_EQ(components::getInitialLocale(), u"zh-CN"_s);
    EXPECT_TRUE(components::isSupportedLocale(u"en-US"_s));
    // Only exact locale tags are supported: "en-GB" is refused even though "en-US" is accepted.
    EXPECT_FALSE(components::isSupportedLocale(u"en-GB"_s));
    EXPECT_EQ(components::textTablePath(u"en-US"_s), u"/i18n/en-US.json"_s);
}

struct BadTable {
    const char* name;
    const char* json;
};

void PrintTo(const BadTable& c, std::ostream* out) {
    *out << c.name;
}

class BadTableTest : public ::testing::TestWithParam<BadTable> {};

// A table must be a JSON object whose values are all strings. Broken JSON, a top-level array, a
// number, null or a nested object are each refused, and each refusal fills the error.
TEST_P(BadTableTest, IsRefusedWithAReason) {
    QString error;
    EXPECT_FALSE(components::parseTextTable(QByteArray(GetParam().json), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Json, BadTableTest,
                         ::testing::Values(BadTable{"notJson", "{\"a\": "}, BadTable{"array", "[\"a\"]"},
                                           BadTable{"numberValue", "{\"a\": \"x\", \"b\": 1}"},
                                           BadTable{"nullValue", "{\"a\": null}"},
                                           BadTable{"nestedObject", "{\"chat\": {\"card\": \"x\"}}"}),
                         [](const ::testing::TestParamInfo<BadTable>& info) {
                             return std::string(info.param.name);
                         });

TEST(LoadTest, ReadsEveryLocaleFromBytes) {
    QString error;
    // Takes locale-to-bytes pairs and keeps placeholders as plain text in the parsed values.
    const auto tables = components::loadTextTables(
        {{u"zh-CN"_s, R"({"k": "中", "p": "{n} 个"})"}, {u"en-US"_s, R"({"k": "en"})"}}, &error);
    ASSERT_TRUE(tables.has_value()) << str(error);
    EXPECT_EQ(tables->value(u"zh-CN"_s).value(u"p"_s), u"{n} 个"_s);
    EXPECT_EQ(tables->value(u"en-US"_s).value(u"k"_s), u"en"_s);
}

TEST(LoadTest, FailsWhenALocaleIsMissingOrBroken) {
    QString error;
    // A missing en-US fails and names the locale. A broken en-US fails with an error starting with
    // the locale. A missing directory fails with an error naming the full path of the zh-CN file.
    EXPECT_FALSE(components::loadTextTables({{u"zh-CN"_s, "{}"}}, &error).has_value());
    EXPECT_TRUE(error.contains(u"en-US"_s)) << str(error);
    EXPECT_FALSE(components::loadTextTables({{u"zh-CN"_s, "{}"}, {u"en-US"_s, "oops"}}, &error).has_value());
    EXPECT_TRUE(error.startsWith(u"en-US"_s)) << str(error);
    EXPECT_FALSE(components::loadTextTablesFromDirectory(u"/nonexistent-i18n-dir"_s, &error).has_value());
    EXPECT_TRUE(error.contains(u"/nonexistent-i18n-dir/zh-CN.json"_s)) << str(error);
}

// ---- The process-wide functions -------------------------------------------------------------

TEST(InstalledTranslatorTest, FreeFunctionsUseTheInstalledTranslator) {
    // Installing a shared translator makes the free functions getLocale, t and tp answer through
    // it.
    components::installTranslator(
        std::make_shared<const components::Translator>(u"en-US"_s, fixtureTables()));
    EXPECT_EQ(components::getLocale(), u"en-US"_s);
    EXPECT_EQ(components::t(u"greet"_s, {{u"name"_s, u"Ada"_s}}), u"Hi Ada"_s);
    EXPECT_EQ(components::tp(u"items"_s, 1), u"1 item"_s);

    // With no translator installed, getLocale falls back to the initial locale. t returns its key
    // and tp returns the bare base key with no suffix, unlike a missing key in an installed
    // translator.
    components::installTranslator(nullptr);
    LogCapture log;
    EXPECT_EQ(components::getLocale(), components::getInitialLocale());
    EXPECT_EQ(components::t(u"greet"_s, {{u"name"_s, u"Ada"_s}}), u"greet"_s);
    EXPECT_EQ(components::tp(u"items"_s, 1), u"items"_s);
    // Two lookups without a translator log the "no translator installed" warning only once.
    EXPECT_EQ(log.count(u"no translator installed"_s), 1);
}

// ---- QML ----------------------------------------------------------------------------------------

class I18nQmlTest : public ::testing::Test {
protected:
    std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(u"file:///i18n_test_inline.qml"_s));
        // The object may be null. The EXPECT records the component's error and the caller then
        // asserts.
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << str(component.errorString());
        return object;
    }

    std::unique_ptr<QObject> createI18nText(QQmlEngine& engine, const QVariantMap& properties) {
        // I18nText is loaded from the source tree file, not from resources, and built with its
        // initial properties set at creation.
        QQmlComponent component(&engine, QUrl::fromLocalFile(kiwa::testing::paths::sourceDir() +
                                                             QStringLiteral("/ui/frame/qml/I18nText.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        EXPECT_TRUE(object) << str(component.errorString());
        return object;
    }

    // Each test gets a fresh I18n starting in en-US on the fixture tables.
    components::I18n m_i18n{std::make_shared<const components::Translator>(u"en-US"_s, fixtureTables())};
};

TEST_F(I18nQmlTest, ScriptsCallTheTranslatorWithJavaScriptValues) {
    QQmlEngine engine;
    // The import path lets the engine find the Kiwa.Components module in resources.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    components::provide<components::I18n>(engine, &m_i18n);
    const auto object = create(engine, R"(import QtQml
        import Kiwa.Components
        QtObject {
            property string locale: I18n.locale
            property string one: I18n.tp("items", 1)
            property string none: I18n.tp("items", 0)
            property string nullAndZero: I18n.t("pair", { a: null, b: 0 })
            property string undefinedAndEmpty: I18n.t("pair", { a: undefined, b: "" })
            property string plain: I18n.t("greet")
        })");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("locale").toString(), u"en-US"_s);
    EXPECT_EQ(object->property("one").toString(), u"1 item"_s);
    EXPECT_EQ(object->property("none").toString(), u"0 items"_s);
    // A JavaScript null leaves {a} standing while 0 is printed. An undefined value also leaves the
    // placeholder, and an empty string is substituted as empty.
    EXPECT_EQ(object->property("nullAndZero").toString(), u"{a} and 0"_s);
    EXPECT_EQ(object->property("undefinedAndEmpty").toString(), u"{a} and "_s);
    EXPECT_EQ(object->property("plain").toString(), u"Hi {name}"_s);
}

TEST_F(I18nQmlTest, EveryBindingFollowsAChangeOfLanguageWithoutBeingBuiltAgain) {
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    components::provide<components::I18n>(engine, &m_i18n);
    const auto object = create(engine, R"(import QtQml
        import Kiwa.Components
        QtObject {
            property string locale: I18n.locale
            property string greeting: I18n.t("greet", { name: "Ada" })
            property string count: I18n.tp("items", 2)
            property string joined: "[" + I18n.t("pair", { a: 1, b: 2 }) + "]"
        })");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("greeting").toString(), u"Hi Ada"_s);

    // Swapping the translator updates existing bindings in place, including expressions that
    // concatenate a translated result.
    m_i18n.setTranslator(std::make_shared<const components::Translator>(u"zh-CN"_s, fixtureTables()));
    EXPECT_EQ(object->property("locale").toString(), u"zh-CN"_s);
    EXPECT_EQ(object->property("greeting").toString(), u"你好 Ada"_s);
    EXPECT_EQ(object->property("count").toString(), u"2 项"_s);
    EXPECT_EQ(object->property("joined").toString(), u"[1 和 2]"_s);
}

TEST_F(I18nQmlTest, I18nTextRendersItsKeyAndFollowsChanges) {
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    components::provide<components::I18n>(engine, &m_i18n);
    const auto text = createI18nText(
        engine,
        {{u"i18nKey"_s, u"greet"_s}, {u"values"_s, QVariantMap{{u"name"_s, u"Ada"_s}}}, {u"elide"_s, 1}});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), u"Hi Ada"_s);
    // An elide value of 1 passes through unchanged, so I18nText keeps the ordinary Text
    // properties.
    EXPECT_EQ(text->property("elide").toInt(), 1); // other Text properties pass through

    text->setProperty("values", QVariantMap{{u"name"_s, u"Bo"_s}});
    EXPECT_EQ(text->property("text").toString(), u"Hi Bo"_s);
    // Changing values or the key re-evaluates text. "onlyZh" falls back to the Chinese text
    // because English lacks it.
    text->setProperty("i18nKey", u"onlyZh"_s);
    EXPECT_EQ(text->property("text").toString(), u"只有中文"_s);
}

TEST_F(I18nQmlTest, I18nTextWithoutATranslatorStaysEmptyAndSaysWhy) {
    QQmlEngine engine; // no "i18n" context property
    LogCapture log;
    // No I18n is provided to this engine, so the text stays empty.
    const auto text = createI18nText(engine, {{u"i18nKey"_s, u"greet"_s}});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), QString());
    // At least one message is required rather than exactly one, since the binding may be evaluated
    // more than once.
    EXPECT_GE(log.count(u"useI18n must be used within <I18nProvider />"_s), 1);
}

} // namespace
} // namespace kiwa::frame

// Links in messages and the agent's markdown: detection and its exceptions, normalising, shortening,
// and the markdown blocks with the link rules, hidden pictures, code and tables.

#include "messaging/rows/agent_markdown.h"
#include "messaging/rows/message_links.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps only each link's normalised url and drops its text and index, so the detection table
// compares URLs alone.
QStringList urls(const QString& text) {
    QStringList out;
    for (const MessageLink& link : findMessageLinks(text))
        out.append(link.url);
    return out;
}

TEST(MessageLinks, Detection) {
    struct Case {
        QString text;
        QStringList urls;
    } cases[] = {
        {u"see https://kiwa.example/a?b=1 now"_s, {u"https://kiwa.example/a?b=1"_s}},
        {u"go to www.example.com."_s, {u"https://www.example.com"_s}},
        {u"看看这个example.com/path吧"_s, {u"https://example.com/path吧"_s}},
        {u"你好example.com"_s, {u"https://example.com"_s}},
        {u"mail me at mika@example.com"_s, {}},
        {u"ftp://files.example.com/x"_s, {}},
        {u"dev box example.com:8080/api"_s, {u"https://example.com:8080/api"_s}},
        {u"(https://example.com/x)"_s, {u"https://example.com/x"_s}},
        {u"open notes.txt and e.g. this"_s, {}},
        {u"HTTP://EXAMPLE.COM"_s, {u"HTTP://EXAMPLE.COM"_s}},
        {u"no links here"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urls(c.text), c.urls) << c.text.toStdString();

    // index counts QString characters, so the two Chinese characters before the domain put it at
    // 2, and text is the link as written, without the added scheme.
    const auto links = findMessageLinks(u"中文example.com"_s);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().text, u"example.com");
    EXPECT_EQ(links.first().index, 2);
}

TEST(MessageLinks, NormaliseAndShorten) {
    // Surrounding spaces are trimmed and a missing scheme becomes https; http is kept, while a
    // javascript: link and an empty string give no URL.
    EXPECT_EQ(normalizeUrl(u" example.com "_s), std::optional<QString>(u"https://example.com"_s));
    EXPECT_EQ(normalizeUrl(u"http://a.example"_s), std::optional<QString>(u"http://a.example"_s));
    EXPECT_EQ(normalizeUrl(u"javascript:alert(1)"_s), std::nullopt);
    EXPECT_EQ(normalizeUrl(u""_s), std::nullopt);
    const QString longLink = u"https://example.com/"_s + QString(80, u'a');
    ASSERT_EQ(longLink.size(), 100);
    const QString shown = truncateLinkText(longLink);
    EXPECT_EQ(shown, longLink.left(30) + QChar(0x2026) + longLink.right(12));
    EXPECT_EQ(truncateLinkText(u"https://short.example"_s), u"https://short.example");

    // With "Juno" as a known label and links on, the text splits into "hi ", "@Juno", " see " and
    // the link, 4 segments. The link segment keeps the full url but shows the shortened text.
    const auto segments = splitTextSegments(u"hi @Juno see "_s + longLink, {u"Juno"_s}, true);
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[1], (LinkedSegment{u"mention"_s, u"@Juno"_s, {}}));
    EXPECT_EQ(segments[3].url, longLink);
    EXPECT_EQ(segments[3].text, shown);
    // With the last argument false, the domain stays plain text and the whole string is one plain
    // segment.
    const auto plain = splitTextSegments(u"see example.com"_s, {}, false);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain.first().kind, u"plain");
}

// Inside agent markdown, a bare domain becomes a link and a bare email address in the text does
// not. An explicit markdown link whose target is an email address becomes a mailto link.
TEST(AgentMarkdown, LinksFollowTheMessageRules) {
    const auto blocks =
        renderAgentMarkdown(u"Try example.com or write to mika@example.com, or [mail](mika@example.com)."_s);
    ASSERT_EQ(blocks.size(), 1);
    const QString html = blocks.first().html;
    EXPECT_TRUE(html.contains(u"<a href=\"https://example.com\">example.com</a>"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"href=\"https://mika"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"href=\"mailto:mika@example.com\""_s)) << html.toStdString();

    // With links disabled, no anchor is produced at all, not even for an explicit markdown link,
    // but that link's label text is kept.
    MarkdownOptions off;
    off.linksEnabled = false;
    const QString plain =
        renderAgentMarkdown(u"Try example.com and [this](https://x.example)"_s, off).first().html;
    EXPECT_FALSE(plain.contains(u"<a "_s)) << plain.toStdString();
    EXPECT_TRUE(plain.contains(u"this"_s));
}

// The heading, paragraph, picture and numbered list stay in one rich block; the fenced code and
// the table each become a block of their own, so the reply yields 3 blocks.
TEST(AgentMarkdown, BlocksHeadingsPicturesAndTypography) {
    const QString reply = u"# Plan\n\nIt's \"nice\" -- really...\n\n![cat](https://x.example/cat.png)\n\n"
                          "1. one\n2. two\n\n```\nlet x = 1;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"_s;
    const auto blocks = renderAgentMarkdown(reply);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].kind, u"rich");
    // The heading is rendered with an inline 20px font size; the checks after it cover "--" turned
    // into an en dash, "..." into an ellipsis and straight quotes into curly ones.
    EXPECT_TRUE(blocks[0].html.contains(u"font-size:20px"_s));
    EXPECT_TRUE(blocks[0].html.contains(QChar(0x2013))); // "--"
    EXPECT_TRUE(blocks[0].html.contains(QChar(0x2026))); // "..."
    EXPECT_TRUE(blocks[0].html.contains(QChar(0x201C))); // curly quotes
    EXPECT_FALSE(blocks[0].html.contains(u"cat.png"_s)); // pictures are not shown
    EXPECT_TRUE(blocks[0].html.contains(u"<ol start=\"1\"><li>one</li><li>two</li></ol>"_s))
        << blocks[0].html.toStdString();
    // The code block holds only the code, without the fences or a trailing newline.
    EXPECT_EQ(blocks[1], (MarkdownBlock{u"code"_s, {}, u"let x = 1;"_s, {}}));
    EXPECT_EQ(blocks[2].kind, u"table");
    // The header row is the first table row; the |---|---| separator line does not appear.
    EXPECT_EQ(blocks[2].rows, (QList<QStringList>{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}}));
}

// Known mention labels are wrapped in bold, while raw HTML such as a script tag and a bare
// ampersand are escaped instead of passed through.
TEST(AgentMarkdown, MentionsAreBoldAndMarkupIsEscaped) {
    MarkdownOptions options;
    options.mentionLabels = {u"Mika"_s};
    const QString html = renderAgentMarkdown(u"Hi @Mika <script>x</script> & co"_s, options).first().html;
    EXPECT_TRUE(html.contains(u"<b>@Mika</b>"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<script>"_s));
    EXPECT_TRUE(html.contains(u"&amp;"_s));
}

} // namespace

// The chat header's status line (first match wins), the agent's name and when a send starts "looking".

#include "messaging/agent/agent_status_line.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::StringLiterals;

namespace {

// "key|name" so a case shows both the text chosen and the name it carries.
const kiwa::core::TextLookup t = [](QString key, QVariantMap params) {
    // The fake lookup returns the key, plus "|" and the name when a name is passed, so each
    // expected text shows both the key picked and whether the name went with it.
    const QString name = params.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? key : key + u'|' + name;
};

// Each case lists AgentStatusInput fields in order: phase, interpretKind, connected, isGroup,
// partnerLeft, reducedMotion, agentName. Neighbouring cases each check one precedence step or one
// flag.
TEST(AgentStatusLine, FirstMatchWins) {
    const QString n = QStringLiteral("Dezo");
    const struct {
        // Printed when a case fails.
        const char* what;
        AgentStatusInput in;
        AgentStatusLine out;
    } cases[] = {
        {"typing beats a pending reading",
         {u"typing"_s, u"qian"_s, true, false, false, false, n},
         {u"chat.agentTyping|Dezo"_s, true, false}},
        {"typing, reduced motion",
         {u"typing"_s, {}, true, false, false, true, n},
         {u"chat.agentTyping|Dezo"_s, false, false}},
        {"qian reading beats looking",
         {u"looking"_s, u"qian"_s, true, false, false, false, n},
         {u"chat.agentInterpretingQian|Dezo"_s, true, false}},
        {"tarot reading",
         {{}, u"tarot"_s, false, true, true, false, n},
         {u"chat.agentInterpretingTarot|Dezo"_s, true, false}},
        {"looking",
         {u"looking"_s, {}, false, true, true, false, n},
         {u"chat.agentLooking|Dezo"_s, false, false}},
        {"private chat connected",
         {{}, {}, true, false, false, false, n},
         {u"chat.dmHeaderSubtitle|Dezo"_s, false, false}},
        {"group connected", {{}, {}, true, true, false, false, n}, {{}, false, false}},
        {"not connected",
         {{}, {}, false, false, false, false, n},
         {u"chat.statusConnecting"_s, false, false}},
        {"partner left, idle",
         {{}, {}, true, true, true, false, n},
         {u"group.partnerLeftBadge"_s, false, true}},
        {"partner left, offline",
         {{}, {}, false, true, true, false, n},
         {u"group.partnerLeftBadge"_s, false, true}},
    };
    // The defaulted equality compares text, shimmer and badge together.
    for (const auto& c : cases)
        EXPECT_EQ(agentStatusLine(c.in, t), c.out) << c.what;
}

TEST(AgentStatusLine, AgentNameFallsBackInOrder) {
    // Surrounding spaces are trimmed, and a list name made only of spaces counts as empty, so the
    // participants' name is used.
    EXPECT_EQ(agentDisplayName(u"  Momo "_s, u"Pip"_s, t), u"Momo"_s);
    EXPECT_EQ(agentDisplayName(u"   "_s, u" Pip"_s, t), u"Pip"_s);
    // With both names empty, the fallback is the chat.aiName text, looked up with no name
    // parameter.
    EXPECT_EQ(agentDisplayName({}, {}, t), u"chat.aiName"_s);
}

// Only a group in MENTION_ONLY mode can suppress looking, and only "@" with the exact name turns
// it back on; the bare name does not.
TEST(AgentStatusLine, QuietGroupLooksOnlyWhenTheAgentIsNamed) {
    const QString quiet = QStringLiteral("MENTION_ONLY");
    const QString name = QStringLiteral("Dezo");
    const struct {
        const char* text;
        bool isGroup;
        QString mode;
        bool looking;
    } cases[] = {
        {"what's up", true, quiet, false},       {"hey @Dezo what's up", true, quiet, true},
        {"Dezo, what's up", true, quiet, false}, {"what's up", true, u"ALL"_s, true},
        {"what's up", false, quiet, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldShowLooking(QString::fromUtf8(c.text), c.isGroup, c.mode, name), c.looking) << c.text;
}

} // namespace

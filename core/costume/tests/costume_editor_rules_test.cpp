// What the costume editor opens with, whom it dresses and how its grid is sized.

#include "costume_editor_rules.h"
#include "costume_test_print.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;

// Profile takes a given costume or else a preset, and never reads the saved or remembered values.
// The agent prefers the given costume, then the locally saved one. Me falls back to the remembered
// start. Values that are not costumes are passed over at each step.
TEST(CostumeEditorRules, StartingCostumeByTarget) {
    const QString given = uR"({"hat":"h01","type":"octo","body":"c02"})"_s;
    const QString givenCanonical = uR"({"type":"octo","body":"c02","hat":"h01"})"_s;
    const QString saved = uR"({"type":"octo","body":"c03"})"_s;
    const QString remembered = uR"({"type":"octo","body":"c05"})"_s;
    const QString photo = u"https://cdn.example.com/me.png"_s;
    // The random source picks the last preset.
    const QString preset = encodeCostume(presetCostume(COSTUME_PRESETS.back()));
    using T = CostumeTarget;
    using S = std::optional<QString>;
    struct Case {
        const char* name;
        T target;
        S initial, savedLocally, remembered;
        CostumeEditorStart expected;
    };
    // In these cases remember is true only when the agent's given costume is used, or when a
    // preset is drawn for ai or me; a profile preset is not remembered.
    const Case cases[] = {
        {"profile: the given costume", T::Profile, given, saved, remembered, {givenCanonical, false}},
        {"profile: a photo gives a preset", T::Profile, photo, saved, remembered, {preset, false}},
        {"profile ignores island memory", T::Profile, S(), saved, remembered, {preset, false}},
        {"agent: the given costume, remembered", T::Ai, given, saved, remembered, {givenCanonical, true}},
        {"agent: else the saved one", T::Ai, photo, saved, remembered, {saved, false}},
        {"me: else the remembered start", T::Me, S(), S(), remembered, {remembered, false}},
        {"me: memory that is no costume is passed over", T::Me, S(), photo, photo, {preset, true}},
        {"agent: else a preset, remembered", T::Ai, S(), S(), S(), {preset, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CostumeEditorStart start =
            chooseCostumeEditorStart(c.target, c.initial, c.savedLocally, c.remembered, [] { return 0.99; });
        EXPECT_EQ(start.costume, c.expected.costume);
        EXPECT_EQ(start.remember, c.expected.remember);
    }
}

TEST(CostumeEditorRules, TargetsTextsAndGrid) {
    struct TargetCase {
        QString text;
        CostumeTarget target;
        const char* title;
        const char* save;
        bool needsIsland;
    };
    // Target names match case-sensitively: Profile with a capital, like empty text, falls back to
    // the agent target.
    const TargetCase targets[] = {
        {u"ai"_s, CostumeTarget::Ai, "costume.titleAi", "costume.save", true},
        {u"me"_s, CostumeTarget::Me, "costume.titleMe", "costume.save", true},
        {u"profile"_s, CostumeTarget::Profile, "costume.titleProfile", "costume.saveProfile", false},
        {u"Profile"_s, CostumeTarget::Ai, "costume.titleAi", "costume.save", true},
        {QString(), CostumeTarget::Ai, "costume.titleAi", "costume.save", true},
    };
    for (const TargetCase& c : targets) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseCostumeTarget(c.text), c.target);
        EXPECT_EQ(costumeEditorTitleKey(c.target), QLatin1StringView(c.title));
        EXPECT_EQ(costumeEditorSaveKey(c.target), QLatin1StringView(c.save));
        EXPECT_EQ(costumeEditorNeedsIsland(c.target), c.needsIsland);
    }

    // Both a missing width and NaN give 63. A width of 400 gives 73 because (400 − 32) / 5 = 73.6
    // is floored. Widths of 32 and below give 0 instead of a negative size.
    const std::pair<std::optional<double>, int> cells[] = {
        {std::nullopt, 63}, // (347 − 32) / 5
        {400.0, 73},        // 73.6 rounds down
        {32.0, 0},          {10.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 63},
    };
    for (const auto& [width, size] : cells)
        EXPECT_EQ(costumeGridCellSize(width), size) << width.value_or(-1);
}

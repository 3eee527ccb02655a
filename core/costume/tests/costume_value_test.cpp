// Reading and writing costume values, the catalogue they are checked against, and random outfits
// drawn from a fixed sequence.

#include "costume_test_print.h"
#include "costume_value.h"

#include <QSet>
#include <deque>
#include <gtest/gtest.h>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;

namespace {

// Hands out the given numbers in turn, then keeps repeating the last one.
RandomSource sequence(std::deque<double> numbers) {
    // mutable lets each call pop from the lambda's own copy. The last number is never popped, so
    // every later draw repeats it.
    return [numbers]() mutable {
        const double next = numbers.front();
        if (numbers.size() > 1)
            numbers.pop_front();
        return next;
    };
}

// Builds a QString from the catalogue's string views, which carry a length and need no terminator.
QString text(std::string_view latin1) {
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

RandomSource constant(double r) {
    return [r] { return r; };
}

} // namespace

TEST(CostumeValue, DecodesForgivinglyAndRefusesWhatIsNotACostume) {
    struct Case {
        const char* name;
        QString value;
        std::optional<QString> canonical; // nullopt: not a costume
    };
    // A costume is a JSON object, with no leading blank, whose type is the string octo. It is
    // rewritten canonically. A missing or unknown body becomes c01. Parts in the wrong slot,
    // malformed ids and non-strings are dropped, and unknown keys are removed. Slots are ordered
    // type, body, expression, then accessories. Mascot keys, photos and other types are no
    // costume.
    const Case cases[] = {
        {"bare type gets the default body", uR"({"type":"octo"})"_s, uR"({"type":"octo","body":"c01"})"_s},
        {"hat with a body letter is dropped", uR"({"type":"octo","hat":"c01"})"_s,
         uR"({"type":"octo","body":"c01"})"_s},
        {"unknown body number becomes c01", uR"({"type":"octo","body":"c17","hat":"h22"})"_s,
         uR"({"type":"octo","body":"c01","hat":"h22"})"_s},
        {"malformed and non-string parts are dropped",
         uR"({"type":"octo","body":"c02","hat":"h1","glasses":6,"pet":"p015","held":"t00"})"_s,
         uR"({"type":"octo","body":"c02"})"_s},
        {"unknown keys are dropped, slots reordered",
         uR"({"pet":"p14","hat":"h20","colour":"red","body":"c04","type":"octo","expression":"w12"})"_s,
         uR"({"type":"octo","body":"c04","expression":"w12","hat":"h20","pet":"p14"})"_s},
        {"other type", uR"({"type":"cat","body":"c02"})"_s, std::nullopt},
        {"type not a string", uR"({"type":7,"body":"c02"})"_s, std::nullopt},
        {"no type", uR"({"body":"c02"})"_s, std::nullopt},
        {"leading blank", uR"( {"type":"octo"})"_s, std::nullopt},
        {"not JSON", u"octo c01"_s, std::nullopt},
        {"broken JSON", uR"({"type":"octo",)"_s, std::nullopt},
        {"array", uR"([{"type":"octo"}])"_s, std::nullopt},
        {"mascot key", u"octopus-pink"_s, std::nullopt},
        {"photo", u"https://cdn.example.com/a.png"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two calls must agree: a value is a costume exactly when it has a canonical text.
        EXPECT_EQ(isCostumeValue(c.value), c.canonical.has_value());
        EXPECT_EQ(canonicalCostumeText(c.value), c.canonical);
    }
}

TEST(CostumeValue, EncodingIsCanonicalWhateverOrderThePartsWentOn) {
    Costume dressed;
    ASSERT_TRUE(dressed.wear(u"h20"_s));
    ASSERT_TRUE(dressed.wear(u"t02"_s));
    ASSERT_TRUE(dressed.wear(u"c04"_s));
    EXPECT_FALSE(dressed.wear(u"h23"_s)); // no such hat: the worn one stays
    // Keys follow slot order, not wear order: the hat went on first but follows the body.
    EXPECT_EQ(encodeCostume(dressed), uR"({"type":"octo","body":"c04","hat":"h20","held":"t02"})"_s);
    // Drawn bottom first: the hat sits on top of what the octopus holds.
    EXPECT_EQ(dressed.layers(), (QStringList{u"c04"_s, u"t02"_s, u"h20"_s}));
    // accessories leaves out the body and lists the rest in slot order, hat before held, while
    // layers follow drawing order.
    EXPECT_EQ(dressed.accessories(), (QStringList{u"h20"_s, u"t02"_s}));

    // takeOff names a slot, not a part.
    dressed.takeOff(u"hat"_s);
    dressed.takeOff(u"body"_s); // the body stays on
    EXPECT_EQ(encodeCostume(dressed), uR"({"type":"octo","body":"c04","held":"t02"})"_s);

    // Every preset survives the round trip unchanged and is recognised by its text.
    for (const CostumePreset& preset : COSTUME_PRESETS) {
        SCOPED_TRACE(std::string(preset.id));
        const QString text = encodeCostume(presetCostume(preset));
        // Decoding a preset's own text must give an equal costume, and presetIdOf must recognise
        // that text.
        EXPECT_EQ(decodeCostume(text), presetCostume(preset));
        EXPECT_EQ(presetIdOf(text), preset.id);
    }
    // A bare default body matches no preset.
    EXPECT_EQ(presetIdOf(uR"({"type":"octo","body":"c01"})"_s), std::nullopt);
}

TEST(CostumeValue, WithExpressionChangesOnlyCostumesAndOnlyToKnownFaces) {
    const QString turtle = encodeCostume(presetCostume(COSTUME_PRESETS[1]));
    struct Case {
        const char* name;
        QString value, expression, expected;
    };
    // Only an expression id from the catalogue is put in. An unknown, empty or other-slot id
    // leaves the value unchanged, and so does any value that is not a costume. A costume without a
    // face is canonicalised on the way and gains the default body.
    const Case cases[] = {
        {"costume, known face", turtle, u"w03"_s,
         uR"({"type":"octo","body":"c04","expression":"w03","hat":"h20","necklace":"a06","held":"t02"})"_s},
        {"costume without a face", uR"({"type":"octo","hat":"h01"})"_s, u"w15"_s,
         uR"({"type":"octo","body":"c01","expression":"w15","hat":"h01"})"_s},
        {"unknown face number", turtle, u"w16"_s, turtle},
        {"part of another slot", turtle, u"h01"_s, turtle},
        {"empty face", turtle, QString(), turtle},
        {"mascot", u"octopus-pink"_s, u"w03"_s, u"octopus-pink"_s},
        {"photo", u"https://a.example/p.png"_s, u"w03"_s, u"https://a.example/p.png"_s},
        {"other type", uR"({"type":"cat","body":"c02"})"_s, u"w03"_s, uR"({"type":"cat","body":"c02"})"_s},
        {"empty value", QString(), u"w03"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withExpression(c.value, c.expression), c.expected);
    }
}

// Each pick takes index floor(r × count) of its slot's parts, which fits every case here. Over 16
// bodies, 0.5 gives index 8, c09. Over 15 faces it gives index 7, w08. 1.0 still lands on the last
// part.
TEST(CostumeValue, RandomOutfitsFollowTheDrawnNumbers) {
    struct Case {
        const char* name;
        RandomSource random;
        QString expected;
    };
    // After 0.55 the sequence keeps returning 0.55, so every later slot stays empty. In the mixed
    // sequence, glasses roll 0.54, are worn, and pick 0.99 → e12. The mustache rolls 0.9 and is
    // skipped. The hat rolls 0.1, is worn, and picks 0.5 → h12. The last 0.9 then repeats and
    // leaves necklace, held and pet empty.
    const Case cases[] = {
        // Body, face, then for each optional slot a roll (< 0.55 wears one) and, if worn, the part.
        {"lowest numbers wear everything's first part", constant(0.0),
         uR"({"type":"octo","body":"c01","expression":"w01","glasses":"e01","mustache":"k01","hat":"h01",)"
         uR"("necklace":"a01","held":"t01","pet":"p01"})"_s},
        {"highest numbers wear only body and face", constant(0.999),
         uR"({"type":"octo","body":"c16","expression":"w15"})"_s},
        {"a roll of exactly 0.55 leaves the slot empty", sequence({0.5, 0.5, 0.55}),
         uR"({"type":"octo","body":"c09","expression":"w08"})"_s},
        {"each slot rolls on its own", sequence({0.0, 0.0, 0.54, 0.99, 0.9, 0.1, 0.5, 0.9}),
         uR"({"type":"octo","body":"c01","expression":"w01","glasses":"e12","hat":"h12"})"_s},
        {"a source that overshoots stays in range", constant(1.0),
         uR"({"type":"octo","body":"c16","expression":"w15"})"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeCostume(randomCostume(c.random)), c.expected);
    }
}

TEST(CostumeValue, RandomPresetsAreEachPresetUniformly) {
    QSet<QString> seen;
    for (int i = 0; i < COSTUME_PRESET_COUNT; ++i) {
        // The midpoint of preset i's share, (i + 0.5) / count, must draw preset i, so each preset
        // gets an equal share.
        const Costume drawn = randomPresetCostume(constant((i + 0.5) / COSTUME_PRESET_COUNT));
        EXPECT_EQ(drawn, presetCostume(COSTUME_PRESETS[size_t(i)])) << i;
        seen.insert(encodeCostume(drawn));
    }
    EXPECT_EQ(seen.size(), COSTUME_PRESET_COUNT);
    // A draw of 0.0 gives the first preset.
    EXPECT_EQ(encodeCostume(randomPresetCostume(constant(0.0))),
              uR"({"type":"octo","body":"c01","expression":"w13","hat":"h19","held":"t01"})"_s);
}

TEST(CostumeCatalog, PartsSlotsAndPresetsAgree) {
    // 105 part ids, with none repeated.
    EXPECT_EQ(COSTUME_PARTS.size(), 105);
    EXPECT_EQ(QSet<QString>(COSTUME_PARTS.begin(), COSTUME_PARTS.end()).size(), 105);
    EXPECT_DOUBLE_EQ(CANVAS_RATIO, 700.0 / 600.0);

    // The drawing order names every slot once, and the layer numbers say the same order.
    for (int z = 0; z < COSTUME_SLOT_COUNT; ++z) {
        // COSTUME_Z_ORDER lists slot keys bottom first. Each must name a slot whose layer number
        // is its position plus one.
        const int slot = costumeSlotIndex(text(COSTUME_Z_ORDER[size_t(z)]));
        ASSERT_GE(slot, 0);
        EXPECT_EQ(COSTUME_SLOTS[size_t(slot)].layer, z + 1) << COSTUME_Z_ORDER[size_t(z)];
    }
    for (const CostumeSlot& slot : COSTUME_SLOTS) {
        SCOPED_TRACE(std::string(slot.key));
        // Each slot's sample must be a known part that maps back to that slot.
        EXPECT_TRUE(isKnownCostumePart(text(slot.sample)));
        EXPECT_EQ(costumeSlotOfPart(text(slot.sample)), costumeSlotIndex(text(slot.key)));
    }
    // A typo in a preset would silently drop a part: each names known parts, one per slot, a body.
    for (const CostumePreset& preset : COSTUME_PRESETS) {
        SCOPED_TRACE(std::string(preset.id));
        int worn = 0;
        // Empty ids are free slots. The built costume must have one layer per non-empty id, so an
        // unknown id shows up as a missing layer.
        for (std::string_view id : preset.parts)
            worn += id.empty() ? 0 : 1;
        const Costume costume = presetCostume(preset);
        EXPECT_EQ(costume.layers().size(), worn);
        EXPECT_FALSE(costume.part(u"body").isEmpty());
    }
}

TEST(CostumeCatalog, ThumbnailsCentreThePartsVisibleBox) {
    struct Case {
        const char* name;
        PartBounds bounds;
        double side;
        PartBounds expected;
    };
    // The canvas is scaled so the box's longer side fills 78% of the side, then shifted so the box
    // centre lands mid-thumbnail. For c01, centre (300, 430) scaled by 78 / 540 moves to (50, 50).
    // An empty box or no room gives an all-zero placement.
    const Case cases[] = {
        // Body c01 (60, 160, 480, 540) in 100 px: the taller side fills 78 px, scale 78 / 540.
        {"tall box",
         {60, 160, 480, 540},
         100,
         {50 - 300 * 78.0 / 540, 50 - 430 * 78.0 / 540, 600 * 78.0 / 540, 700 * 78.0 / 540}},
        // Hat h19 (170, 40, 260, 210) in 26 px: the wider side fills 20.28 px.
        {"wide box",
         {170, 40, 260, 210},
         26,
         {13 - 300 * 20.28 / 260, 13 - 145 * 20.28 / 260, 600 * 20.28 / 260, 700 * 20.28 / 260}},
        {"empty box", {10, 10, 0, 0}, 26, {}},
        {"no room", {60, 160, 480, 540}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PartBounds placed = partThumbPlacement(c.bounds, c.side);
        EXPECT_NEAR(placed.x, c.expected.x, 1e-9);
        EXPECT_NEAR(placed.y, c.expected.y, 1e-9);
        EXPECT_NEAR(placed.width, c.expected.width, 1e-9);
        EXPECT_NEAR(placed.height, c.expected.height, 1e-9);
    }
}

TEST(CostumeCatalog, ReadsTheArtBuildsBoundsTable) {
    // An entry needs four numeric fields, a non-negative width and a catalogue id. A missing h, a
    // string y, an array, width −5 and the unknown h23 are all dropped.
    const QHash<QString, PartBounds> table = parseCostumeBounds(QByteArrayLiteral(
        R"({"c01": {"x": 60, "y": 160, "w": 480, "h": 540}, "h19": {"x": 170, "y": 40, "w": 260, "h": 210},)"
        R"( "h23": {"x": 1, "y": 1, "w": 1, "h": 1}, "t01": {"x": 1, "y": 1, "w": 1},)"
        R"( "t02": {"x": 1, "y": "1", "w": 1, "h": 1}, "p01": [1, 2, 3, 4], "a01": {"x": 0, "y": 0, "w": -5, "h": 3}})"));
    EXPECT_EQ(table.size(), 2) << QStringList(table.keys()).join(u',').toStdString();
    EXPECT_EQ(table.value(u"c01"_s), (PartBounds{60, 160, 480, 540}));
    EXPECT_EQ(table.value(u"h19"_s), (PartBounds{170, 40, 260, 210}));
    // Text that is not JSON gives an empty table.
    EXPECT_TRUE(parseCostumeBounds("not json").isEmpty());
    // Pictures are looked up under one fixed folder by part id.
    EXPECT_EQ(costumePartPicturePath(u"c04"), u"/art/costume/c04.png"_s);
}

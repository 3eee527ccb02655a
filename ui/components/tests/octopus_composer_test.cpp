// The octopus composer over the drawn art: one composition serves every row of the same costume and
// size, sizes and pixel ratios are entries of their own, the cache forgets the least recently used
// figure first, a missing layer leaves the rest of the figure, and scaling keeps pixels hard.

#include "costume_value.h"
#include "drawn_art.h"
#include "octopus_composer.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kiwa::components::OctopusComposer;
using kiwa::testing::drawnArt;

namespace {

// Together with CUPCAKE_COSTUME these make four distinct figures, one more than the eviction
// test's capacity of 3.
const QString CAPTAIN = uR"({"type":"octo","body":"c10","expression":"w01","hat":"h03"})"_s;
const QString TURTLE = uR"({"type":"octo","body":"c04","expression":"w12","hat":"h20"})"_s;
const QString DETECTIVE = uR"({"type":"octo","body":"c11","expression":"w10","glasses":"e09"})"_s;

class OctopusComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reader records every key it is asked for. It returns nothing for keys containing
        // missing, and the isEmpty check matters because every string contains the empty string,
        // which would otherwise hide every layer.
        composer.setLayerReader([this](const QString& key) {
            reads.append(key);
            return key.contains(missing) && !missing.isEmpty() ? std::nullopt : drawnArt(key);
        });
        // Loading c01 checks that the art directory is found and leaves the body decoded; reads is
        // cleared so that later counts leave the body out.
        ASSERT_TRUE(composer.loadLayer(u"c01"_s))
            << "drawn art under " << kiwa::testing::paths::artDir().toStdString();
        reads.clear();
    }

    // Any alpha above zero counts, so half-transparent pixels count as opaque.
    static int opaquePixels(const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    }

    OctopusComposer composer;
    QStringList reads;
    QString missing;
};

TEST_F(OctopusComposerTest, ManyRowsOfOneCostumeComposeItOnce) {
    QImage first;
    for (int row = 0; row < 50; ++row) {
        // Same value, width and ratio on each pass, so all 50 calls should share one cache entry.
        const QImage image = composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, 40, 1.0);
        if (row == 0)
            first = image;
        EXPECT_EQ(image, first);
    }
    EXPECT_EQ(composer.compositions(), 1);
    // Each layer's picture was read once (the body was decoded before).
    EXPECT_EQ(reads.size(), 3) << reads.join(u", "_s).toStdString();
    // At width 40 the figure is 47 high, and more than a quarter of its 1880 pixels must be
    // opaque.
    EXPECT_EQ(first.size(), QSize(40, 47));
    EXPECT_GT(opaquePixels(first), 40 * 47 / 4);
}

TEST_F(OctopusComposerTest, SizesAndPixelRatiosAreEntriesOfTheirOwn) {
    const struct {
        int width;
        qreal ratio;
        QSize pixels;
    } cases[] = {{40, 1.0, {40, 47}}, {48, 1.0, {48, 56}}, {40, 2.0, {80, 93}}, {40, 1.5, {60, 70}}};
    for (const auto& c : cases) {
        const QImage image = composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, c.width, c.ratio);
        EXPECT_EQ(image.size(), c.pixels) << c.width << "@" << c.ratio;
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
    }
    // Four distinct width and ratio pairs give four compositions; repeating them in the second
    // loop adds none.
    EXPECT_EQ(composer.compositions(), 4);
    for (const auto& c : cases)
        composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, c.width, c.ratio);
    EXPECT_EQ(composer.compositions(), 4);
    EXPECT_EQ(composer.cachedFigures(), 4);
}

TEST_F(OctopusComposerTest, TheLeastRecentlyUsedFigureGoesFirst) {
    // With capacity 3 the fourth figure evicts one; the cupcake costume is used again before
    // DETECTIVE, so CAPTAIN is the least recently used.
    composer.setCapacity(3);
    for (const QString& value : {kiwa::testing::CUPCAKE_COSTUME, CAPTAIN, TURTLE})
        composer.composeValue(value, 40, 1.0);
    composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, 40,
                          1.0); // used again: the captain is now the oldest
    composer.composeValue(DETECTIVE, 40, 1.0);
    EXPECT_EQ(composer.cachedFigures(), 3);
    EXPECT_EQ(composer.compositions(), 4);

    for (const QString& value : {kiwa::testing::CUPCAKE_COSTUME, TURTLE, DETECTIVE})
        composer.composeValue(value, 40, 1.0);
    EXPECT_EQ(composer.compositions(), 4) << "kept figures are not drawn again";
    // CAPTAIN is composed anew and in turn evicts the least recently used of the three, keeping
    // the count at 3.
    composer.composeValue(CAPTAIN, 40, 1.0);
    EXPECT_EQ(composer.compositions(), 5) << "the evicted one is";
    EXPECT_EQ(composer.cachedFigures(), 3);
}

TEST_F(OctopusComposerTest, AMissingLayerLeavesTheRestOfTheFigure) {
    missing = u"h19"_s;
    const QImage withoutHat = composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, 60, 1.0);
    // The failed hat read leaves loadLayer false for h19, while the other layers still draw.
    EXPECT_FALSE(composer.loadLayer(u"h19"_s));
    EXPECT_GT(opaquePixels(withoutHat), 0);

    // Matching the same costume without its hat shows the missing layer is skipped, with nothing
    // drawn in its place.
    kiwa::costume::Costume bare = *kiwa::costume::decodeCostume(kiwa::testing::CUPCAKE_COSTUME);
    bare.takeOff(u"hat");
    EXPECT_EQ(withoutHat, composer.composeValue(kiwa::costume::encodeCostume(bare), 60, 1.0));
    missing.clear();
    // With a reader that finds the hat, the result must no longer equal the hatless image, so the
    // hatless figure is not served from the cache.
    composer.setLayerReader([](const QString& key) { return drawnArt(key); });
    EXPECT_NE(composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, 60, 1.0), withoutHat)
        << "the hat is drawn once it exists";
}

TEST_F(OctopusComposerTest, ScalingKeepsThePixelsHard) {
    // Pictures drawn with smoothing would leave half-transparent edges; pixel art has none.
    for (const int width : {37, 60, 125}) {
        const QImage image = composer.composeValue(kiwa::testing::CUPCAKE_COSTUME, width, 1.0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                ASSERT_TRUE(alpha == 0 || alpha == 255)
                    << width << ": " << x << "," << y << " alpha " << alpha;
            }
    }
}

TEST_F(OctopusComposerTest, APartThumbFillsItsSquareByTheVisibleBox) {
    const QImage thumb = composer.partThumb(u"h19"_s, 100, 1.0);
    ASSERT_EQ(thumb.size(), QSize(100, 100));
    // Left and top start at 100 and right and bottom at -1, so any opaque pixel replaces them.
    int left = 100, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qAlpha(thumb.pixel(x, y)) > 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // 78 % of the side by the larger of width and height, centred.
    EXPECT_NEAR(std::max(right - left + 1, bottom - top + 1), 78, 1);
    // The middle of pixels 0 to 99 is 49.5; the box's midpoint may miss it by up to 1.5 pixels.
    EXPECT_NEAR((left + right) / 2.0, 49.5, 1.5);
    EXPECT_NEAR((top + bottom) / 2.0, 49.5, 1.5);
    // z99 is not among the art, so the thumb comes back as a fully transparent square instead of
    // failing.
    EXPECT_EQ(opaquePixels(composer.partThumb(u"z99"_s, 100, 1.0)), 0)
        << "an unknown part is an empty square";
}

} // namespace

// The composed octopus never shows half dressed, and assembles itself layer by layer in virtual time.

#include "clock.h"
#include "costume_test_print.h"
#include "octopus_layers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;
using kiwa::core::VirtualClock;

namespace {

const QString DRESSED = uR"({"type":"octo","body":"c04","expression":"w12","hat":"h20","held":"t02"})"_s;

} // namespace

TEST(OctopusLayers, HiddenUntilEveryLayerHasLoadedOrFailed) {
    VirtualClock clock;
    OctopusLayers figure(clock);
    QSignalSpy settled(&figure, &OctopusLayers::allLayersSettled);
    figure.setValue(DRESSED);
    ASSERT_EQ(figure.layers(), (QStringList{u"c04"_s, u"w12"_s, u"t02"_s, u"h20"_s}));
    const int first = figure.generation();

    figure.layerSettled(first, u"c04"_s);
    figure.layerSettled(first, u"c04"_s); // reported twice: still one layer
    figure.layerSettled(first, u"w12"_s);
    figure.layerSettled(first, u"p01"_s); // not worn
    figure.layerSettled(first, u"h20"_s); // a failed picture counts as settled too
    EXPECT_FALSE(figure.visible());

    // The outfit changes before the last layer arrives: the old figure's pictures no longer count.
    figure.setValue(uR"({"type":"octo","body":"c04","hat":"h20"})"_s);
    EXPECT_EQ(figure.layers(), (QStringList{u"c04"_s, u"h20"_s}));
    figure.layerSettled(first, u"t02"_s);
    figure.layerSettled(first, u"c04"_s);
    figure.layerSettled(first, u"h20"_s);
    EXPECT_FALSE(figure.visible());
    EXPECT_EQ(settled.count(), 0);

    figure.layerSettled(figure.generation(), u"h20"_s);
    EXPECT_FALSE(figure.visible());
    figure.layerSettled(figure.generation(), u"c04"_s);
    EXPECT_TRUE(figure.visible());
    EXPECT_EQ(figure.revealed(), 2);
    EXPECT_EQ(settled.count(), 1);

    // Not a costume: the default octopus, hidden again until its body arrives.
    figure.setValue(u"https://cdn.example.com/p.png"_s);
    EXPECT_EQ(figure.layers(), QStringList{u"c01"_s});
    EXPECT_FALSE(figure.visible());
}

TEST(OctopusLayers, AssemblingShowsAtOnceAndZoomsLayersInEightyMillisecondsApart) {
    VirtualClock clock;
    OctopusLayers figure(clock);
    figure.setValue(DRESSED, true);
    EXPECT_TRUE(figure.visible());
    clock.runDue();
    EXPECT_EQ(figure.revealed(), 1);
    clock.advance(79);
    EXPECT_EQ(figure.revealed(), 1);
    clock.advance(1);
    EXPECT_EQ(figure.revealed(), 2);
    clock.advance(80);
    EXPECT_EQ(figure.revealed(), 3);

    // Replaced midway: the new figure starts over and the old schedule is gone.
    figure.setValue(uR"({"type":"octo","body":"c02","pet":"p03"})"_s, true);
    EXPECT_EQ(figure.revealed(), 0);
    clock.runDue();
    EXPECT_EQ(figure.revealed(), 1);
    clock.advance(80);
    EXPECT_EQ(figure.revealed(), 2);
    clock.advance(1000);
    EXPECT_EQ(figure.revealed(), 2);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

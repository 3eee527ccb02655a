// Kiwa.Components' avatar controls drawn offscreen: an Avatar shows the right thing for every kind of
// value, and a composed octopus stays hidden until its last layer has loaded or failed.

#include "composed_octopus.h"
#include "drawn_art.h"
#include "octopus_composer.h"
#include "qml_instances.h"
#include "theme_store.h"

#include <QFile>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kiwa_ComponentsPlugin)

using namespace Qt::StringLiterals;
using kiwa::components::OctopusComposer;
using kiwa::testing::drawnArt;

namespace {

QQuickItem* child(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* item : root->childItems())
        if (QQuickItem* found = child(item, name))
            return found;
    return nullptr;
}

class AvatarControls : public ::testing::Test {
protected:
    void SetUp() override {
        engine.addImportPath(u"qrc:/qt/qml"_s);
        kiwa::components::provide(engine, &theme);
        window.resize(200, 200);
        window.show();
    }
    void TearDown() override { OctopusComposer::shared().setLayerReader({}); }

    // Puts a piece of QML (importing Kiwa.Components) into the window.
    QQuickItem* place(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Kiwa.Components\n" + qml, QUrl());
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_NE(item, nullptr) << component.errorString().toStdString();
        if (!item)
            return nullptr;
        items.emplace_back(item);
        item->setParentItem(window.contentItem());
        return item;
    }

    QQmlEngine engine;
    kiwa::components::ThemeStore theme{nullptr, [] { return false; }};
    QQuickWindow window;
    std::vector<std::unique_ptr<QQuickItem>> items;
};

TEST_F(AvatarControls, TheFigureShowsOnlyOnceItsLastLayerLoadedOrFailed) {
    // The hat's picture is missing: the figure still shows, without it, after that failure.
    // Pictures are decoded on a worker thread.
    QMutex lock;
    QStringList reads;
    OctopusComposer::shared().setLayerReader([&reads, &lock](const QString& key) {
        const QMutexLocker locked(&lock);
        reads.append(key);
        return key.endsWith(u"/h19.png"_s) ? std::nullopt : drawnArt(key);
    });
    QQuickItem* octopus = place("ComposedOctopus { width: 120; height: 140 }");
    ASSERT_TRUE(octopus);
    QTRY_VERIFY(octopus->property("ready").toBool()); // the default octopus
    octopus->setProperty("value", kiwa::testing::CUPCAKE_COSTUME);
    EXPECT_FALSE(octopus->property("ready").toBool()) << "hidden while its layers are being read";
    EXPECT_EQ(octopus->property("layers").toStringList(),
              (QStringList{u"c01"_s, u"w13"_s, u"t01"_s, u"h19"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(octopus->property("ready").toBool(), 10000);
    const QMutexLocker locked(&lock);
    EXPECT_TRUE(reads.contains(u"/art/costume/h19.png"_s));

    // It is drawn: the window holds the octopus's pixels where it stands.
    const QImage shot = window.grabWindow();
    int drawn = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 120; ++x)
            drawn += shot.pixelColor(x, y) != shot.pixelColor(199, 199);
    EXPECT_GT(drawn, 120 * 140 / 5);

    // A figure whose layers are all decoded already shows at once.
    octopus->setProperty("value", uR"({"type":"octo","body":"c01","hat":"h19"})"_s);
    EXPECT_TRUE(octopus->property("ready").toBool());
}

TEST_F(AvatarControls, AnAvatarShowsWhatItsValueHolds) {
    QByteArray pairPicture;
    // Installed again for each case: the composer keeps what it decoded from the reader it has.
    const auto useReader = [&pairPicture] {
        OctopusComposer::shared().setLayerReader(
            [&pairPicture](const QString& key) -> std::optional<QByteArray> {
                if (key.startsWith(u"/art/avatars/"_s))
                    return pairPicture.isEmpty() ? std::nullopt : std::optional(pairPicture);
                return drawnArt(key);
            });
    };
    const struct {
        const char* qml;
        bool pairPictureExists;
        const char* shown; // the one visible child
        QString detail;    // the octopus's value, the picture's address or the letter
    } cases[] = {
        {R"(value: '{"type":"octo","body":"c04","hat":"h20"}')", false, "avatarOctopus",
         uR"({"type":"octo","body":"c04","hat":"h20"})"_s},
        {"value: 'https://example.com/me.png'", false, "avatarPhoto", {}},
        {"value: 'preset:7-1'", true, "avatarPicture", u"/art/avatars/"_s},
        {"value: 'preset:7-1'", false, "avatarOctopus", {}}, // not drawn yet: the default octopus
        {"value: 'octopus-brown'; agent: true", false, "avatarOctopus", {}},
        {"value: ''; agent: true", false, "avatarOctopus", {}},
        {"value: 'upload/key.png'; name: ' Mia'", false, "avatarLetter", u"M"_s},
        {"value: ''", false, "avatarLetter", {}}, // the empty circle
    };
    const QStringList parts{u"avatarOctopus"_s, u"avatarPhoto"_s, u"avatarPicture"_s, u"avatarLetter"_s};
    for (const auto& c : cases) {
        pairPicture =
            c.pairPictureExists ? drawnArt(u"/art/costume/c01.png"_s).value_or(QByteArray()) : QByteArray();
        useReader();
        QQuickItem* avatar = place("Avatar { size: 48; " + QByteArray(c.qml) + " }");
        ASSERT_TRUE(avatar) << c.qml;
        for (const QString& part : parts) {
            QQuickItem* item = child(avatar, part);
            ASSERT_TRUE(item) << part.toStdString();
            EXPECT_EQ(item->isVisible(), part == QLatin1String(c.shown))
                << c.qml << ": " << part.toStdString();
        }
        const std::string kind = c.shown;
        QQuickItem* shown = child(avatar, QLatin1String(c.shown));
        if (kind == "avatarOctopus") {
            EXPECT_EQ(shown->property("value").toString(), c.detail) << c.qml;
            QTRY_VERIFY_WITH_TIMEOUT(shown->property("ready").toBool(), 10000);
        } else if (kind == "avatarPicture") {
            EXPECT_TRUE(shown->property("path").toString().startsWith(c.detail)) << c.qml;
            EXPECT_TRUE(shown->property("loaded").toBool()) << c.qml;
        } else if (kind == "avatarLetter") {
            EXPECT_EQ(child(shown, u"avatarLetterText"_s)->property("text").toString(), c.detail) << c.qml;
        }
        items.clear();
    }
}

} // namespace

TEST_F(AvatarControls, ATintColoursTheFigureAndAssemblyShowsItAtOnceLayerByLayer) {
    OctopusComposer::shared().setLayerReader([](const QString& key) { return drawnArt(key); });
    window.setColor(QColor(u"#00FF00"_s)); // a colour the art never uses, so every figure pixel stands out
    QQuickItem* plain = place("ComposedOctopus { width: 60; height: 70 }");
    QQuickItem* tinted = place("ComposedOctopus { x: 100; width: 60; height: 70; tint: \"#2040C0\" }");
    ASSERT_TRUE(plain && tinted);
    QTRY_VERIFY(plain->property("ready").toBool() && tinted->property("ready").toBool());
    QTest::qWait(50);
    // Where the plain figure has a pixel the tinted one has the tint; where it has none, neither has.
    const QImage shot = window.grabWindow();
    const QColor background = shot.pixelColor(199, 199);
    int coloured = 0, mismatched = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 60; ++x) {
            const bool figure = shot.pixelColor(x, y) != background;
            const QColor other = shot.pixelColor(100 + x, y);
            if (figure && other == QColor(u"#2040C0"_s))
                ++coloured;
            else if (figure != (other != background))
                ++mismatched;
        }
    }
    EXPECT_GT(coloured, 60 * 70 / 5);
    EXPECT_EQ(mismatched, 0);

    // Assembling: drawn while its layers zoom in, and done after the last one's 80 ms turn.
    QQuickItem* assembled = place("ComposedOctopus { y: 100; width: 60; height: 70; assemble: true }");
    ASSERT_TRUE(assembled);
    assembled->setProperty("value", kiwa::testing::CUPCAKE_COSTUME);
    EXPECT_TRUE(assembled->property("assembling").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!assembled->property("assembling").toBool(), 5000);
    EXPECT_TRUE(assembled->property("ready").toBool());
    // A new outfit assembles again.
    assembled->setProperty("value", uR"({"type":"octo","body":"c02","hat":"h19"})"_s);
    EXPECT_TRUE(assembled->property("assembling").toBool());
}

// The drawn art reaches the application: the embedded table carries each picture byte for byte with
// its bounds table, and QML loads it from an "embedded:" URL.
#include "art_test_paths.h"
#include "embedded_files.h"
#include "embedded_scheme.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the drawn file cannot be opened, so a missing drawn picture shows up
// as a byte mismatch with its embedded copy rather than as a read error.
QByteArray drawnFile(const QString& name) {
    QFile file(kiwa::art::paths::drawn() + u"/costume/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EmbeddedArt, TheTableCarriesEveryCostumePictureAndItsBounds) {
    const kiwa::shell::EmbeddedFiles files(kiwa::shell::builtInEmbeddedTable());
    const QDir sources(kiwa::art::paths::sources() + u"/costume"_s);
    // Only names beginning with a lowercase letter count, so underscore-prefixed sources are left
    // out. Each source maps to the picture with the same stem: "h19.txt" loses its four-character
    // ".txt" and becomes "h19.png".
    const QStringList texts = sources.entryList({u"[a-z]*.txt"_s}, QDir::Files);
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
        const QString name = text.chopped(4) + u".png"_s;
        // An empty optional means the key is absent from the table, which is a separate failure
        // from a key whose bytes differ.
        const auto bytes = files.readExact(u"/art/costume/"_s + name);
        ASSERT_TRUE(bytes.has_value()) << name.toStdString();
        EXPECT_EQ(*bytes, drawnFile(name)) << name.toStdString();
    }
    const auto bounds = files.readExact(u"/art/costume/bounds.json"_s);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(*bounds, drawnFile(u"bounds.json"_s));
}

TEST(EmbeddedArt, QmlLoadsAPictureFromItsEmbeddedUrl) {
    const kiwa::shell::EmbeddedFiles files(kiwa::shell::builtInEmbeddedTable());
    // The factory is declared before the engine so it is destroyed after it, because the engine
    // only holds a pointer to it.
    kiwa::shell::EmbeddedNetworkAccessManagerFactory factory(files);
    QQmlEngine engine;
    engine.setNetworkAccessManagerFactory(&factory);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { source: \"embedded:/art/costume/h19.png\" }", QUrl());
    const std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << component.errorString().toStdString();
    constexpr int kReady = 1; // Image.Ready
    // Image loading through the network access manager is asynchronous, so this keeps running the
    // event loop for up to 20 s until the status reaches Ready.
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), kReady, 20000);
    // A source size equal to the 600 × 700 canvas shows the full picture was decoded, not just a
    // placeholder.
    EXPECT_EQ(image->property("sourceSize").toSize(), QSize(600, 700));
}

} // namespace

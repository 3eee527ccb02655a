// The art tool as the build runs it: same bytes every run, bounds read from the alpha channel, and a
// clear message naming the file and line for a broken sprite text.
#include "art_test_paths.h"
#include "render.h"
#include "sprite.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun runTool(const QStringList& args) {
    QProcess tool;
    tool.start(kiwa::art::paths::tool(), args);
    if (!tool.waitForFinished(60000)) {
        return {};
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardError())};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString palette() {
    return kiwa::art::paths::sources() + u"/palette.txt"_s;
}

class ArtTool : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QString out(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// A sprite that extends a base and paints over it, through the same program the build runs.
TEST_F(ArtTool, DrawsTheSameBytesEveryRun) {
    const QString sprite = kiwa::art::paths::sources() + u"/costume/c04.txt"_s;
    const QString face = kiwa::art::paths::sources() + u"/costume/w11.txt"_s;
    for (const QString& run : {u"a"_s, u"b"_s}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(run));
        ASSERT_EQ(runTool({u"render"_s, palette(), sprite, out(run + u"/c04.png"_s)}).exitCode, 0);
        ASSERT_EQ(runTool({u"render"_s, palette(), face, out(run + u"/w11.png"_s)}).exitCode, 0);
        ASSERT_EQ(runTool({u"table"_s, out(run + u"/bounds.json"_s), out(run + u"/sheet.png"_s),
                           out(run + u"/c04.png"_s), out(run + u"/w11.png"_s)})
                      .exitCode,
                  0);
    }
    for (const QString& file : {u"c04.png"_s, u"w11.png"_s, u"bounds.json"_s, u"sheet.png"_s}) {
        const QByteArray first = readAll(out(u"a/"_s + file));
        EXPECT_FALSE(first.isEmpty()) << file.toStdString();
        EXPECT_EQ(first, readAll(out(u"b/"_s + file))) << file.toStdString();
    }
}

// Rows at 3x over a 40 x 30 canvas, placed at (5, 4); the visible letters span columns 1-3 and rows
// 1-2 (a '.' row above, a '.' column on each side): the box must skip the clear cells.
TEST_F(ArtTool, BoundsComeFromTheVisiblePixels) {
    const QString sprite = write(u"x01.txt"_s, "canvas 40 30\nscale 3\nat 5 4\n"
                                               "palette\nQ #123456\n"
                                               "rows\n.....\n..Q..\n.oQk.\n.....\n");
    ASSERT_EQ(runTool({u"render"_s, palette(), sprite, out(u"x01.png"_s)}).exitCode, 0);
    ASSERT_EQ(runTool({u"table"_s, out(u"b.json"_s), out(u"s.png"_s), out(u"x01.png"_s)}).exitCode, 0);

    const QJsonObject box = QJsonDocument::fromJson(readAll(out(u"b.json"_s)))[u"x01"_s].toObject();
    EXPECT_EQ(box, (QJsonObject{{u"x"_s, 5 + 3}, {u"y"_s, 4 + 3}, {u"w"_s, 9}, {u"h"_s, 6}}));

    const QImage picture(out(u"x01.png"_s));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    // Scaled without smoothing: the cell's colour fills its 3 x 3 square exactly, its neighbours stay clear.
    EXPECT_EQ(picture.pixel(5 + 6, 4 + 3), 0xff123456u);
    EXPECT_EQ(picture.pixel(5 + 8, 4 + 5), 0xff123456u);
    EXPECT_EQ(qAlpha(picture.pixel(5 + 5, 4 + 3)), 0);

    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_FALSE(kiwa::art::visibleBounds(clear).isValid());
}

struct BrokenSprite {
    const char* name;
    QByteArray text;
    QString message; // what the build must print, after "<file>:"
};

class BrokenSprites : public ArtTool, public ::testing::WithParamInterface<BrokenSprite> {};

TEST_P(BrokenSprites, FailWithTheFileAndLine) {
    const QString sprite = write(u"bad.txt"_s, GetParam().text);
    const ToolRun run = runTool({u"render"_s, palette(), sprite, out(u"bad.png"_s)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(sprite + u":"_s + GetParam().message)) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out(u"bad.png"_s)));
}

INSTANTIATE_TEST_SUITE_P(
    ArtTool, BrokenSprites,
    ::testing::Values(
        BrokenSprite{"UnknownLetter", "canvas 20 20\nscale 2\nat 0 0\nrows\n.oo.\n.oX.\n",
                     u"6: unknown palette letter 'X' in column 3"_s},
        BrokenSprite{"RaggedRow", "# a comment\ncanvas 20 20\nscale 2\nat 0 0\nrows\n.oo.\n.o.\n.oo.\n",
                     u"7: ragged row: 3 pixels wide, the first row is 4"_s},
        BrokenSprite{"RunsOffTheCanvas", "canvas 20 20\nscale 10\nat 5 0\nrows\noo\n",
                     u"5: the rows (5,0 20x10) run off the 20x20 canvas"_s},
        BrokenSprite{"BadColour", "canvas 20 20\nscale 2\nat 0 0\npalette\nQ #12345\nrows\nQ\n",
                     u"5: a palette line is a letter and #rrggbb"_s},
        BrokenSprite{"UnknownHeader", "canvas 20 20\nsclae 2\n", u"2: unknown header line \"sclae 2\""_s},
        BrokenSprite{"MissingScale", "canvas 20 20\nat 0 0\nrows\no\n",
                     u" \"canvas\", \"scale\" and \"at\" are required"_s},
        BrokenSprite{"MissingBase", "# base\nextends nowhere.txt\nrows\no\n",
                     u"2: no base sprite nowhere.txt"_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

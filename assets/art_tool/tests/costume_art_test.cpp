// The costume pictures the build drew: full canvases on one pixel grid, their bounds table true to their
// alpha, and layers that line up when stacked.
#include "art_test_paths.h"
#include "render.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kCanvas(600, 700);
constexpr int kPixel = 10; // every costume slot is drawn at this scale, on the same grid

QStringList costumeIds(const QString& letters = {}) {
    QStringList ids;
    const QDir dir(kiwa::art::paths::sources() + u"/costume"_s);
    for (const QString& file : dir.entryList({u"*.txt"_s}, QDir::Files, QDir::Name)) {
        if (!file.startsWith(u'_') && (letters.isEmpty() || letters.contains(file.at(0)))) {
            ids.append(file.chopped(4));
        }
    }
    return ids;
}

QImage picture(const QString& id) {
    return QImage(kiwa::art::paths::drawn() + u"/costume/"_s + id + u".png"_s)
        .convertToFormat(QImage::Format_ARGB32);
}

QJsonObject boundsTable() {
    QFile file(kiwa::art::paths::drawn() + u"/costume/bounds.json"_s);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

TEST(CostumeArt, EveryPartIsAFullCanvasWithItsBoundsInTheTable) {
    const QStringList ids = costumeIds();
    ASSERT_GE(ids.size(), 31); // the bodies and the faces at least
    const QJsonObject table = boundsTable();
    EXPECT_EQ(table.keys(), ids) << "the table lists every part and nothing else";
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QImage image = picture(id);
        ASSERT_EQ(image.size(), kCanvas);
        const QRect visible = kiwa::art::visibleBounds(image);
        ASSERT_TRUE(visible.isValid());
        EXPECT_TRUE(QRect(QPoint(), kCanvas).contains(visible));
        const QJsonObject box = table[id].toObject();
        EXPECT_EQ(QRect(box[u"x"_s].toInt(), box[u"y"_s].toInt(), box[u"w"_s].toInt(), box[u"h"_s].toInt()),
                  visible);
    }
}

// Whole-factor scaling without smoothing on one shared grid: each 10 x 10 square holds one colour.
// A smoothed picture, or a part placed off the grid, would not stack cleanly on the others.
TEST(CostumeArt, EveryPartSitsOnTheSharedPixelGrid) {
    for (const QString& id : costumeIds()) {
        const QImage image = picture(id);
        ASSERT_EQ(image.size(), kCanvas) << id.toStdString();
        int offGrid = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(y - y % kPixel));
            for (int x = 0; x < image.width(); ++x) {
                offGrid += line[x] != top[x - x % kPixel];
            }
        }
        EXPECT_EQ(offGrid, 0) << id.toStdString();
    }
}

// A face drawn off the head would float beside the octopus: every visible pixel of every face lies on
// every body's opaque pixels.
TEST(CostumeArt, FacesSitOnEveryBodysHead) {
    const QStringList faces = costumeIds(u"w"_s);
    const QStringList bodies = costumeIds(u"c"_s);
    ASSERT_FALSE(faces.isEmpty());
    ASSERT_FALSE(bodies.isEmpty());
    for (const QString& body : bodies) {
        const QImage under = picture(body);
        for (const QString& face : faces) {
            const QImage over = picture(face);
            int floating = 0;
            for (int y = kPixel / 2; y < kCanvas.height(); y += kPixel) {
                for (int x = kPixel / 2; x < kCanvas.width(); x += kPixel) {
                    floating += qAlpha(over.pixel(x, y)) != 0 && qAlpha(under.pixel(x, y)) != 255;
                }
            }
            EXPECT_EQ(floating, 0) << face.toStdString() << " on " << body.toStdString();
        }
    }
}

// For review: the preset outfits stacked in the drawing order (body, necklace, expression, mustache,
// glasses, held, pet, hat), parts not drawn yet left out.
TEST(CostumeArt, StacksOutfitsForReview) {
    const QList<QStringList> outfits{
        {u"c01"_s, u"w13"_s, u"t01"_s, u"h19"_s},
        {u"c04"_s, u"a06"_s, u"w12"_s, u"t02"_s, u"h20"_s},
        {u"c06"_s, u"w07"_s, u"e02"_s, u"p02"_s, u"h15"_s},
        {u"c14"_s, u"a07"_s, u"w07"_s, u"e03"_s, u"t09"_s},
        {u"c05"_s, u"a01"_s, u"w08"_s, u"e05"_s, u"h05"_s},
        {u"c15"_s, u"a02"_s, u"w09"_s, u"e10"_s, u"t14"_s, u"h04"_s},
        {u"c16"_s, u"w10"_s, u"k01"_s, u"p05"_s},
        {u"c10"_s, u"a03"_s, u"w01"_s, u"k02"_s, u"p12"_s, u"h03"_s},
        {u"c07"_s, u"a05"_s, u"w04"_s, u"h22"_s},
        {u"c11"_s, u"a04"_s, u"w10"_s, u"e09"_s, u"h01"_s},
        {u"c08"_s, u"a07"_s, u"w02"_s, u"t13"_s, u"h09"_s},
    };
    const int shrink = 2;
    const int columns = 6;
    const QSize cell = kCanvas / shrink;
    QImage sheet(cell.width() * columns, cell.height() * int((outfits.size() + columns - 1) / columns),
                 QImage::Format_ARGB32);
    sheet.fill(QColor(0xee, 0xec, 0xf6));
    QPainter painter(&sheet);
    int stacked = 0;
    for (qsizetype i = 0; i < outfits.size(); ++i) {
        const QRect target(QPoint(int(i % columns) * cell.width(), int(i / columns) * cell.height()), cell);
        for (const QString& part : outfits[i]) {
            const QImage layer = picture(part);
            if (!layer.isNull()) {
                painter.drawImage(target, layer);
                ++stacked;
            }
        }
    }
    painter.end();
    ASSERT_TRUE(QDir().mkpath(kiwa::art::paths::screenshots()));
    EXPECT_TRUE(sheet.save(kiwa::art::paths::screenshots() + u"/costume_outfits.png"_s));
    EXPECT_GE(stacked, 2 * int(outfits.size())); // a body and a face each at least
}

} // namespace

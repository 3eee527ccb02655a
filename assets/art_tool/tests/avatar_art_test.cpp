// The mascots and pair avatars the wardrobe names: each one a picture the application carries, square
// like a profile picture, drawn on the same 10-pixel grid as the costume parts.
#include "costume_catalog.h"
#include "embedded_files.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAvatarPixel = 10;

QStringList namedAvatarPictures() {
    QStringList paths;
    for (std::string_view color : kiwa::costume::MASCOT_COLORS) {
        paths.append(
            kiwa::costume::mascotPicturePath(QString::fromLatin1(color.data(), qsizetype(color.size()))));
    }
    for (const kiwa::costume::AvatarPair& pair : kiwa::costume::AVATAR_PAIRS) {
        paths.append({pair.cover, pair.sideA, pair.sideB});
    }
    return paths;
}

int avatarOffGridPixels(const QImage& image) {
    int offGrid = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(y - y % kAvatarPixel));
        for (int x = 0; x < image.width(); ++x) {
            offGrid += line[x] != top[x - x % kAvatarPixel];
        }
    }
    return offGrid;
}

TEST(AvatarArt, EveryPictureTheWardrobeNamesIsEmbeddedSquareAndOnTheGrid) {
    const kiwa::shell::EmbeddedFiles files(kiwa::shell::builtInEmbeddedTable());
    const QStringList paths = namedAvatarPictures();
    ASSERT_EQ(paths.size(), 3 + 3 * kiwa::costume::AVATAR_PAIR_COUNT);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto bytes = files.readExact(path);
        ASSERT_TRUE(bytes.has_value());
        const QImage image = QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(image.width() % kAvatarPixel, 0);
        EXPECT_EQ(avatarOffGridPixels(image), 0);
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0)
            << "nothing drawn in the middle";
    }
}

// A pair's halves are drawn at one size and its cover holds both side by side: twice as wide, and
// different from either half (a cover that repeated one half would lose the other).
TEST(AvatarArt, EachPairsCoverIsTwiceAHalfAndItsHalvesDiffer) {
    const kiwa::shell::EmbeddedFiles files(kiwa::shell::builtInEmbeddedTable());
    const auto image = [&](const QString& path) {
        return QImage::fromData(files.readExact(path).value_or(QByteArray()), "PNG")
            .convertToFormat(QImage::Format_ARGB32);
    };
    for (const kiwa::costume::AvatarPair& pair : kiwa::costume::AVATAR_PAIRS) {
        SCOPED_TRACE(pair.number);
        const QImage cover = image(pair.cover), sideA = image(pair.sideA), sideB = image(pair.sideB);
        ASSERT_FALSE(cover.isNull() || sideA.isNull() || sideB.isNull());
        EXPECT_EQ(sideA.size(), sideB.size());
        EXPECT_EQ(cover.width(), 2 * sideA.width());
        EXPECT_NE(sideA, sideB);
    }
}

} // namespace

// Build-time art tool: renders sprite texts into the pictures the embedded table carries, and for a
// family the table of their visible bounds and a contact sheet for review.
//
//   kiwa_art render PALETTE.txt SPRITE.txt OUT.png
//   kiwa_art table OUT.json SHEET.png PICTURE.png...     (ids are the pictures' file names)
#include "render.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace kiwa::art;

namespace {

constexpr int kSheetShrink = 5;
constexpr int kSheetColumns = 8;

void render(const QString& palette, const QString& sprite, const QString& out) {
    savePng(renderSprite(readSprite(sprite, readPalette(palette))), out);
}

void table(const QString& jsonPath, const QString& sheetPath, const QStringList& pictures) {
    QJsonObject bounds;
    QList<SheetEntry> entries;
    for (const QString& path : pictures) {
        QImage picture(path);
        if (picture.isNull()) {
            throw ArtError(path, 0, u"cannot read the picture"_s);
        }
        const QString id = QFileInfo(path).completeBaseName();
        const QRect box = visibleBounds(picture);
        bounds.insert(
            id,
            QJsonObject{{u"x"_s, box.x()}, {u"y"_s, box.y()}, {u"w"_s, box.width()}, {u"h"_s, box.height()}});
        entries.append({id, picture});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    savePng(contactSheet(entries, kSheetShrink, kSheetColumns), sheetPath);
    QSaveFile json(jsonPath);
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(bounds).toJson()) < 0 ||
        !json.commit()) {
        throw ArtError(jsonPath, 0, u"cannot write: %1"_s.arg(json.errorString()));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 4 && args[0] == u"render") {
            render(args[1], args[2], args[3]);
        } else if (args.size() >= 4 && args[0] == u"table") {
            table(args[1], args[2], args.mid(3));
        } else {
            std::cerr << "usage: kiwa_art render PALETTE.txt SPRITE.txt OUT.png\n"
                         "       kiwa_art table OUT.json SHEET.png PICTURE.png...\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "kiwa_art: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

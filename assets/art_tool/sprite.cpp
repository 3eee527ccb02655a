/*
 * Parses the art tool's text formats. readLines strips blank and comment lines but keeps each
 * remaining line's number in the file. readPalette reads those lines as colours. readSprite splits
 * a sprite text into header, palette and rows sections, and recursively reads any base named by
 * "extends", relative to the sprite's directory. The base supplies the canvas, palette, layers and
 * default scale and placement, which this sprite can override before adding at most one layer of
 * its own. Every fault throws ArtError naming the file and, when known, the line.
 */
#include "sprite.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>

using namespace Qt::StringLiterals;

namespace kiwa::art {

namespace {

// A base sprite may itself extend another; a cycle would otherwise never end.
constexpr int kMaxBaseDepth = 4;

// A line above zero gives "file:line: message". Zero gives "file: message", used for faults that
// concern the whole file.
QString located(const QString& file, int line, const QString& message) {
    return line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(message) : u"%1: %2"_s.arg(file, message);
}

struct NumberedLine {
    int number = 0;
    QString text;
};

QList<NumberedLine> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw ArtError(path, 0, u"cannot read: %1"_s.arg(file.errorString()));
    }
    QList<NumberedLine> lines;
    QTextStream in(&file);
    for (int number = 1; !in.atEnd(); ++number) {
        const QString text = in.readLine().trimmed();
        // '#' opens a comment only at the start of a line: colours are written "#rrggbb".
        if (!text.isEmpty() && !text.startsWith(u'#')) {
            lines.append({number, text});
        }
    }
    return lines;
}

// The whole line must be one non-space letter, whitespace, '#' and six hex digits. The colour is
// opaque: "Q #123456" stores 0xff123456. A repeated letter replaces its earlier colour.
void addColour(Palette& palette, const QString& path, const NumberedLine& line) {
    static const QRegularExpression entry(u"^(\\S)\\s+#([0-9a-fA-F]{6})$"_s);
    const auto match = entry.match(line.text);
    if (!match.hasMatch()) {
        throw ArtError(path, line.number, u"a palette line is a letter and #rrggbb: \"%1\""_s.arg(line.text));
    }
    const QChar letter = match.captured(1).at(0);
    if (letter == kClearLetter) {
        throw ArtError(path, line.number, u"'.' is the clear letter and takes no colour"_s);
    }
    palette.insert(letter, QColor(u"#"_s + match.captured(2)).rgba());
}

// Accepts zero and rejects only negative numbers and text that is not an integer. Callers that
// need at least one, such as scale, check for zero themselves.
int positiveInt(const QString& text, const QString& path, int line) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0) {
        throw ArtError(path, line, u"expected a whole number, got \"%1\""_s.arg(text));
    }
    return value;
}

// What a sprite text says, before its base is merged in.
struct SpriteText {
    // An invalid (default) size means no "canvas" line was given.
    QSize canvas;
    // Zero means no "scale" line. readHeaderLine refuses an explicit 0, so zero never means a real
    // scale.
    int scale = 0;
    std::optional<QPoint> at;
    // Empty means no "extends" line. baseLine keeps that line's number for the missing-base error.
    QString base;
    int baseLine = 0;
    Palette palette;
    QList<NumberedLine> rows;
    // The last meaningful line read, used to place the error when there are no pixel rows.
    int lastLine = 0;
};

// Words are separated by spaces only. readLines guarantees the line is non-empty, so words.first()
// exists. Each key takes an exact number of values, and both too few and too many are rejected.
void readHeaderLine(SpriteText& text, const QString& path, const NumberedLine& line) {
    const QStringList words = line.text.split(u' ', Qt::SkipEmptyParts);
    const QString& key = words.first();
    const auto needs = [&](qsizetype count) {
        if (words.size() != count + 1) {
            throw ArtError(path, line.number, u"\"%1\" takes %2 value(s)"_s.arg(key).arg(count));
        }
    };
    if (key == u"canvas") {
        needs(2);
        text.canvas = {positiveInt(words[1], path, line.number), positiveInt(words[2], path, line.number)};
    } else if (key == u"scale") {
        needs(1);
        text.scale = positiveInt(words[1], path, line.number);
        if (text.scale == 0) {
            throw ArtError(path, line.number, u"the scale must be at least 1"_s);
        }
    } else if (key == u"at") {
        needs(2);
        text.at = QPoint(positiveInt(words[1], path, line.number), positiveInt(words[2], path, line.number));
    } else if (key == u"extends") {
        needs(1);
        text.base = words[1];
        text.baseLine = line.number;
    } else {
        throw ArtError(path, line.number, u"unknown header line \"%1\""_s.arg(line.text));
    }
}

// "palette" and "rows" switch sections only until rows begin. After the "rows" line every line is
// a pixel row, even one reading "palette". Header lines are only accepted before either keyword,
// and the palette section may be skipped.
SpriteText readSpriteText(const QString& path) {
    enum class Section { Header, Palette, Rows };
    SpriteText text;
    Section section = Section::Header;
    const QList<NumberedLine> lines = readLines(path);
    for (const NumberedLine& line : lines) {
        text.lastLine = line.number;
        if (section != Section::Rows && line.text == u"palette") {
            section = Section::Palette;
        } else if (section != Section::Rows && line.text == u"rows") {
            section = Section::Rows;
        } else if (section == Section::Header) {
            readHeaderLine(text, path, line);
        } else if (section == Section::Palette) {
            addColour(text.palette, path, line);
        } else {
            text.rows.append(line);
        }
    }
    return text;
}

// Every row as wide as the first, every letter in the palette.
void checkRows(const QList<NumberedLine>& rows, const Palette& palette, const QString& path) {
    for (const NumberedLine& row : rows) {
        if (row.text.size() != rows.first().text.size()) {
            throw ArtError(path, row.number,
                           u"ragged row: %1 pixels wide, the first row is %2"_s.arg(row.text.size())
                               .arg(rows.first().text.size()));
        }
        // Columns are reported from 1: in ".oX." the X sits at index 2 and is reported as column
        // 3.
        for (qsizetype column = 0; column < row.text.size(); ++column) {
            const QChar letter = row.text.at(column);
            if (letter != kClearLetter && !palette.contains(letter)) {
                throw ArtError(path, row.number,
                               u"unknown palette letter '%1' in column %2"_s.arg(letter).arg(column + 1));
            }
        }
    }
}

// The layer covers its letter columns x scale by its rows x scale, from `at`, and must lie wholly
// inside the canvas. Two letters at scale 10 placed at (5, 0) span x 5 to 24, past the 20-wide
// canvas's last column 19.
void checkFits(const Layer& layer, QSize canvas, const QString& path, int line) {
    const QRect box(
        layer.at, QSize(int(layer.rows.first().size()) * layer.scale, int(layer.rows.size()) * layer.scale));
    if (!QRect(QPoint(0, 0), canvas).contains(box)) {
        throw ArtError(path, line,
                       u"the rows (%1,%2 %3x%4) run off the %5x%6 canvas"_s.arg(box.x())
                           .arg(box.y())
                           .arg(box.width())
                           .arg(box.height())
                           .arg(canvas.width())
                           .arg(canvas.height()));
    }
}

// Depths 0 through kMaxBaseDepth are read, so a chain of "extends" may be five files deep, and a
// cycle fails on the sixth read.
Sprite readSpriteAt(const QString& path, const Palette& shared, int depth) {
    if (depth > kMaxBaseDepth) {
        throw ArtError(path, 0, u"bases nest too deep (a cycle of \"extends\"?)"_s);
    }
    const SpriteText text = readSpriteText(path);
    Sprite sprite;
    sprite.palette = shared;
    int scale = text.scale;
    std::optional<QPoint> at = text.at;
    // The base is read first and replaces the whole sprite, including the palette, which becomes
    // the shared palette plus the base's letters. A returned base always has at least one layer,
    // so last() is safe.
    if (!text.base.isEmpty()) {
        const QString basePath = QFileInfo(path).dir().filePath(text.base);
        if (!QFileInfo::exists(basePath)) {
            throw ArtError(path, text.baseLine, u"no base sprite %1"_s.arg(text.base));
        }
        sprite = readSpriteAt(basePath, shared, depth + 1);
        // A sprite without its own scale or placement takes them from the base's topmost layer.
        scale = scale ? scale : sprite.layers.last().scale;
        at = at ? at : sprite.layers.last().at;
    }
    if (text.canvas.isValid()) {
        sprite.canvas = text.canvas;
    }
    // This text's colours go in last and win over the shared and base colours. All layers render
    // with this one palette, so redefining a letter also recolours the base's layers.
    for (auto it = text.palette.cbegin(); it != text.palette.cend(); ++it) {
        sprite.palette.insert(it.key(), it.value());
    }
    if (!sprite.canvas.isValid() || scale == 0 || !at) {
        throw ArtError(path, 0, u"\"canvas\", \"scale\" and \"at\" are required (or \"extends\" a base)"_s);
    }
    // A sprite with no rows is valid only over a base. It then keeps the base's layers, with any
    // new canvas or colours applied.
    if (text.rows.isEmpty()) {
        if (sprite.layers.isEmpty()) {
            throw ArtError(path, text.lastLine, u"no pixel rows (they follow a \"rows\" line)"_s);
        }
        return sprite;
    }
    checkRows(text.rows, sprite.palette, path);
    Layer layer{*at, scale, {}};
    for (const NumberedLine& row : text.rows) {
        layer.rows.append(row.text);
    }
    checkFits(layer, sprite.canvas, path, text.rows.first().number);
    sprite.layers.append(layer);
    return sprite;
}

} // namespace

ArtError::ArtError(const QString& file, int line, const QString& message)
    : std::runtime_error(located(file, line, message).toStdString()) {}

// A literal "palette" line is skipped, so a palette file may carry the same heading as a sprite's
// palette section. Every other line must be a colour.
Palette readPalette(const QString& path) {
    Palette palette;
    for (const NumberedLine& line : readLines(path)) {
        if (line.text != u"palette") {
            addColour(palette, path, line);
        }
    }
    return palette;
}

Sprite readSprite(const QString& path, const Palette& shared) {
    return readSpriteAt(path, shared, 0);
}

} // namespace kiwa::art

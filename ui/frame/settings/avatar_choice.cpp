#include "avatar_choice.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <array>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

namespace {

struct Slot {
    const char* key;
    QChar letter;
    int parts;
};
// The slots in the order an encoded costume lists them, with their part letter and count.
constexpr std::array<Slot, 8> SLOTS{{{"body", u'c', 16},
                                     {"expression", u'w', 15},
                                     {"glasses", u'e', 12},
                                     {"mustache", u'k', 4},
                                     {"hat", u'h', 22},
                                     {"necklace", u'a', 7},
                                     {"held", u't', 15},
                                     {"pet", u'p', 14}}};

// The preset outfits by their parts; each part's letter names its slot.
const std::array<QStringList, 11>& presets() {
    static const std::array<QStringList, 11> table{{
        {u"c01"_s, u"w13"_s, u"h19"_s, u"t01"_s},
        {u"c04"_s, u"w12"_s, u"h20"_s, u"a06"_s, u"t02"_s},
        {u"c06"_s, u"w07"_s, u"e02"_s, u"h15"_s, u"p02"_s},
        {u"c14"_s, u"w07"_s, u"e03"_s, u"a07"_s, u"t09"_s},
        {u"c05"_s, u"w08"_s, u"e05"_s, u"h05"_s, u"a01"_s},
        {u"c15"_s, u"w09"_s, u"e10"_s, u"h04"_s, u"a02"_s, u"t14"_s},
        {u"c16"_s, u"w10"_s, u"k01"_s, u"p05"_s},
        {u"c10"_s, u"w01"_s, u"k02"_s, u"h03"_s, u"a03"_s, u"p12"_s},
        {u"c07"_s, u"w04"_s, u"h22"_s, u"a05"_s},
        {u"c11"_s, u"w10"_s, u"e09"_s, u"h01"_s, u"a04"_s},
        {u"c08"_s, u"w02"_s, u"h09"_s, u"a07"_s, u"t13"_s},
    }};
    return table;
}

bool isPartOf(const Slot& slot, const QString& part) {
    if (part.size() != 3 || part.at(0) != slot.letter)
        return false;
    bool ok = false;
    const int number = part.mid(1).toInt(&ok);
    return ok && number >= 1 && number <= slot.parts;
}

QString encode(const QStringList& parts) {
    // QJsonDocument sorts keys; the canonical text lists "type" first and the slots in slot order.
    QString text = u"{\"type\":\"octo\""_s;
    for (const Slot& slot : SLOTS) {
        for (const QString& part : parts) {
            if (part.at(0) == slot.letter)
                text += u",\"%1\":\"%2\""_s.arg(QLatin1String(slot.key), part);
        }
    }
    return text + u'}';
}

} // namespace

RandomIndex systemRandomIndex() {
    return [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

bool isCostumeValue(const QString& value) {
    if (!value.startsWith(u'{'))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    return object.value(u"type"_s).toString() == u"octo"_s;
}

bool isPhotoUrl(const QString& value) {
    const QString trimmed = value.trimmed();
    return trimmed.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
           trimmed.startsWith(u"http://"_s, Qt::CaseInsensitive);
}

QString randomPresetCostume(const RandomIndex& random) {
    const auto& table = presets();
    const int index = random ? random(int(table.size())) : 0;
    return encode(table.at(std::clamp(index, 0, int(table.size()) - 1)));
}

QString placeholderTint(const QString& value) {
    int hue = int(qHash(value, 0) % 360);
    if (isCostumeValue(value)) {
        const QJsonObject object = QJsonDocument::fromJson(value.toUtf8()).object();
        const QString body = object.value(u"body"_s).toString();
        if (isPartOf(SLOTS[0], body))
            hue = (body.mid(1).toInt() - 1) * 360 / SLOTS[0].parts;
    }
    return QColor::fromHsl(hue, 150, 170).name();
}

} // namespace kiwa::frame::settings

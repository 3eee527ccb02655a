/*
 * Builds a fixed catalog of preset sticker groups from a table of captions, maps their hosted urls
 * to pictures shipped with the app, converts catalogs to and from stored JSON, and picks a
 * localised text key for a failed custom sticker upload. presetMemeCatalog numbers stickers across
 * all groups and derives each filename and url from the number and caption. bundledPictures is
 * built from that catalog, so any preset url resolves to an embedded picture while other urls pass
 * through unchanged. Both tables are function-local statics, built on first use.
 */
#include "messaging/stickers/meme_catalog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kiwa::messaging {

namespace {

using namespace Qt::StringLiterals;

struct PresetGroup {
    qint64 id;
    QLatin1String folder;
    QList<QLatin1String> captions; // in id order
};

// The captions double as the file names' second half and as the names of the shipped pictures.
const QList<PresetGroup>& presetGroups() {
    static const QList<PresetGroup> groups{
        {1,
         "default-1"_L1,
         {"hi"_L1, "love"_L1, "laugh"_L1, "cry"_L1, "angry"_L1, "sleepy"_L1, "wow"_L1, "ok"_L1, "thanks"_L1,
          "sorry"_L1, "shy"_L1, "party"_L1, "think"_L1, "bye"_L1}},
        {2, "default-2"_L1, {"sun"_L1,     "palm"_L1,     "wave"_L1,     "shell"_L1,     "starfish"_L1,
                             "crab"_L1,    "boat"_L1,     "coconut"_L1,  "fish"_L1,      "lighthouse"_L1,
                             "volcano"_L1, "moon"_L1,     "rainbow"_L1,  "rain"_L1,      "bubbles"_L1,
                             "anchor"_L1,  "treasure"_L1, "bottle"_L1,   "flower"_L1,    "pineapple"_L1,
                             "turtle"_L1,  "whale"_L1,    "umbrella"_L1, "sandcastle"_L1}},
    };
    return groups;
}

// For example, "01_hi" becomes "embedded:/art/stickers/01_hi.png".
QString embeddedArt(const QString& name) {
    return u"embedded:/art/stickers/"_s + name + u".png"_s;
}

// url → shipped picture, for every preset sticker and both group icons.
const QHash<QString, QString>& bundledPictures() {
    static const QHash<QString, QString> pictures = [] {
        QHash<QString, QString> out;
        for (const core::MemeCatalogGroup& group : presetMemeCatalog()) {
            // group.iconUrl is dereferenced without a check; presetMemeCatalog sets it for every
            // group. The icon maps to "icon-<group id>".
            out.insert(*group.iconUrl, embeddedArt(u"icon-"_s + QString::number(group.id)));
            for (const core::MemeCatalogItem& meme : group.memes)
                out.insert(meme.url, embeddedArt(meme.filename.chopped(4)));
        }
        return out;
    }();
    return pictures;
}

bool containsAny(const QString& text, std::initializer_list<QLatin1String> needles) {
    for (QLatin1String needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

const QList<core::MemeCatalogGroup>& presetMemeCatalog() {
    static const QList<core::MemeCatalogGroup> catalog = [] {
        QList<core::MemeCatalogGroup> out;
        // Ids run on across groups: group 1's 14 captions take 1 to 14, and group 2's 24 captions
        // take 15 to 38.
        qint64 nextId = 1;
        for (const PresetGroup& preset : presetGroups()) {
            core::MemeCatalogGroup group;
            group.id = preset.id;
            group.name = preset.folder;
            group.iconUrl = QString(MEME_FILE_HOST + u"/groups/"_s + preset.folder + u".png"_s);
            for (QLatin1String caption : preset.captions) {
                core::MemeCatalogItem meme;
                meme.id = nextId++;
                // The id is zero-padded to two digits: id 1 with "hi" gives "01_hi.png", and id 15
                // with "sun" gives "15_sun.png".
                meme.filename = u"%1_%2.png"_s.arg(meme.id, 2, 10, QLatin1Char('0')).arg(caption);
                // For example, the host followed by "/default-1/01_hi.png".
                meme.url = MEME_FILE_HOST + u'/' + preset.folder + u'/' + meme.filename;
                group.memes.append(meme);
            }
            out.append(group);
        }
        return out;
    }();
    return catalog;
}

bool isBundledMemeUrl(const QString& url) {
    return bundledPictures().contains(url);
}

QString memeImageSource(const QString& url) {
    // A url that is not bundled comes back unchanged, so remote stickers load from their own url.
    return bundledPictures().value(url, url);
}

QString memeGroupIconSource(const QString& url) {
    return memeImageSource(url);
}

std::optional<QList<core::MemeCatalogGroup>> parseStoredMemeCatalog(const QString& stored) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    auto parsed = core::memeCatalogSchema.parse(doc.array());
    // An empty catalog counts as unusable, just like bad JSON, a non-array or a schema failure.
    if (!parsed.ok() || parsed->isEmpty())
        return std::nullopt;
    return std::move(parsed).value();
}

QString serializeMemeCatalog(const QList<core::MemeCatalogGroup>& catalog) {
    return QString::fromUtf8(
        QJsonDocument(core::memeCatalogSchema.toJson(catalog)).toJson(QJsonDocument::Compact));
}

QString customMemeCacheKey(qint64 memeId, const std::optional<QString>& given) {
    // A missing, empty or whitespace-only key falls back, so id 42 becomes "custom-meme:42".
    if (given && !given->trimmed().isEmpty())
        return *given;
    return u"custom-meme:"_s + QString::number(memeId);
}

QString getCustomMemeAddErrorMessageKey(const QString& stage, const core::Error& error) {
    static const QString general = u"chat.customMemeAddFailed"_s;
    // Only prepare, create-session and complete errors are inspected; upload, clone and any other
    // stage get the general message.
    if (stage != "prepare"_L1 && stage != "create-session"_L1 && stage != "complete"_L1)
        return general;
    QString text = error.message;
    if (!error.data.isNull() && !error.data.isUndefined()) {
        const QJsonDocument data = error.data.isObject()  ? QJsonDocument(error.data.toObject())
                                   : error.data.isArray() ? QJsonDocument(error.data.toArray())
                                                          : QJsonDocument(QJsonArray{error.data});
        text += u' ' + QString::fromUtf8(data.toJson(QJsonDocument::Compact));
    }
    // The message and the error data are searched together in lower case, and the first matching
    // check below wins.
    text = text.toLower();
    const bool tooLarge = containsAny(text, {"too large"_L1, "too big"_L1, "exceeds"_L1, "bytes"_L1});
    // A size word must come with a kind word. For example, "Animated sticker exceeds the limit"
    // gives the motion key, while "file too large" with no kind word falls through and can end at
    // the general key.
    if (tooLarge && containsAny(text, {"animated"_L1, "motion"_L1}))
        return u"chat.customMemeMotionTooLarge"_s;
    if (tooLarge && containsAny(text, {"still"_L1, "static"_L1}))
        return u"chat.customMemeStaticTooLarge"_s;
    if (containsAny(text, {"dimension"_L1, "width"_L1, "height"_L1}))
        return u"chat.customMemeImageDimensionsTooLarge"_s;
    if (containsAny(text, {"duration"_L1, "too long"_L1}))
        return u"chat.customMemeMotionTooLong"_s;
    if (containsAny(text, {"frame"_L1}))
        return u"chat.customMemeMotionTooComplex"_s;
    if (containsAny(text, {"unsupported"_L1, "not supported"_L1, "format"_L1}))
        return u"chat.customMemeFormatUnsupported"_s;
    if (containsAny(text, {"decode"_L1, "unreadable"_L1, "cannot read"_L1, "corrupt"_L1}))
        return u"chat.customMemeImageUnreadable"_s;
    return general;
}

} // namespace kiwa::messaging

/*
 * Decides whether a launch popup may show from its "frequency" settings and a map of when each
 * popup id was last seen, and keeps that map as one compact JSON object under a single storage
 * key. shouldShowByFrequency reads the map that loadPopupSeen returns. persistPopupShown reloads
 * the map, adds one entry and writes the whole object back, so entries saved by earlier calls
 * survive.
 */
#include "launch_popups_frequency.h"

#include <QJsonDocument>
#include <cmath>

namespace kiwa::frame {

QString popupIdOf(const QJsonObject& popup) {
    const QString id = popup.value(QStringLiteral("id")).toString();
    // A missing, empty or non-string id falls back to the default, so every popup without an id
    // shares one record.
    return id.isEmpty() ? QString(DEFAULT_POPUP_ID) : id;
}

bool shouldShowByFrequency(const QJsonObject& popup, const PopupSeenMap& seen, qint64 nowMs) {
    if (popup.value(QStringLiteral("forceAppear")).toBool())
        return true;
    const QJsonObject frequency = popup.value(QStringLiteral("frequency")).toObject();
    const QString type = frequency.value(QStringLiteral("type")).toString();
    const auto last = seen.constFind(popupIdOf(popup));
    // Any other type, including a missing frequency object, falls through to showing.
    if (type == u"once")
        return last == seen.constEnd();
    if (type == u"cooldown") {
        if (last == seen.constEnd())
            return true;
        const double hours = frequency.value(QStringLiteral("hours")).toDouble();
        // Hours become milliseconds: with hours 24 and a last sighting 90,000,000 ms ago,
        // 90,000,000 >= 86,400,000 and the popup shows; a missing "hours" reads as 0, so a seen
        // popup shows again at once.
        return double(nowMs - *last) >= hours * 3'600'000.0;
    }
    return true;
}

PopupSeenMap loadPopupSeen(const StorageAccess& storage) {
    PopupSeenMap seen;
    const auto stored = storage.get(QString(LAUNCH_POPUP_SEEN_STORAGE_KEY));
    // A failed read and an absent key both give an empty map.
    if (!stored.ok() || !stored.value())
        return seen;
    const QJsonDocument document = QJsonDocument::fromJson(stored.value()->toUtf8());
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Non-numeric and non-finite values are skipped; kept values are truncated to whole
        // milliseconds.
        if (it.value().isDouble() && std::isfinite(it.value().toDouble()))
            seen.insert(it.key(), qint64(it.value().toDouble()));
    }
    return seen;
}

bool persistPopupShown(const StorageAccess& storage, const QString& id, qint64 atMs) {
    const PopupSeenMap seen = loadPopupSeen(storage);
    QJsonObject object;
    for (auto it = seen.begin(); it != seen.end(); ++it)
        object.insert(it.key(), double(it.value()));
    object.insert(id, double(atMs));
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return storage.set(QString(LAUNCH_POPUP_SEEN_STORAGE_KEY), text).ok();
}

} // namespace kiwa::frame

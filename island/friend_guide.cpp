/*
 * Cuts a translated line at each reward marker into plain and emphasized runs, and wraps those
 * runs as maps for QML.
 */
#include "friend_guide.h"

#include <QVariantMap>

namespace kiwa::island {

QList<GuideLineSegment> friendGuideLineSegments(const QString& translatedLine, int reward) {
    QList<GuideLineSegment> out;
    const QString marker(FRIEND_GUIDE_REWARD_MARKER);
    qsizetype from = 0;
    // Example: "Add: {reward} each" with reward 5 gives "Add: ", "5" (emphasized) and " each".
    // Adjacent markers leave no empty run between them.
    for (qsizetype at = translatedLine.indexOf(marker); at >= 0; at = translatedLine.indexOf(marker, from)) {
        if (at > from)
            out.append({translatedLine.mid(from, at - from), false});
        out.append({QString::number(reward), true});
        from = at + marker.size();
    }
    // The isEmpty test makes an empty line yield one empty plain run, not an empty list.
    if (from < translatedLine.size() || out.isEmpty())
        out.append({translatedLine.mid(from), false});
    return out;
}

QVariantList friendGuideLineSegmentsForView(const QString& translatedLine, int reward) {
    QVariantList out;
    for (const GuideLineSegment& s : friendGuideLineSegments(translatedLine, reward))
        out.append(
            QVariantMap{{QStringLiteral("text"), s.text}, {QStringLiteral("emphasized"), s.emphasized}});
    return out;
}

} // namespace kiwa::island

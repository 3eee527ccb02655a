#include "friend_guide_impression.h"

#include "analytics.h"

#include <QJsonObject>
#include <QSet>

namespace kiwa::messaging {

bool trackGuideShowOnce(core::Analytics& analytics, const QString& source) {
    static QSet<QString> shown;
    if (shown.contains(source))
        return false;
    shown.insert(source);
    analytics.safeTrack(QString(core::AnalyticsEvent::FRIEND_GUIDE_SHOW),
                        QJsonObject{{QStringLiteral("source"), source}});
    return true;
}

} // namespace kiwa::messaging

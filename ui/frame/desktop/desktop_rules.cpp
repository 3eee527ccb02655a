#include "desktop_rules.h"

#include "app_frame.h"

#include <QJsonArray>
#include <algorithm>

namespace kiwa::frame {

using messaging::ConversationGroup;
using messaging::DirectAiSummary;

bool isDesktopShell(const DesktopHost& host) {
    return host.bridge != nullptr;
}

QString resolveDesktopOs(const QString& userAgent) {
    return userAgent.contains(QLatin1String("windows"), Qt::CaseInsensitive) ? QStringLiteral("windows")
                                                                             : QStringLiteral("mac");
}

QString formatBadgeLabel(qint64 total) {
    return total > 99 ? QStringLiteral("99+") : QString::number(total);
}

QJsonObject TrayPreviewItem::toJson() const {
    return {{QStringLiteral("conversationId"), conversationId},
            {QStringLiteral("conversationType"), conversationType},
            {QStringLiteral("title"), title},
            {QStringLiteral("preview"), preview},
            {QStringLiteral("unreadCount"), unreadCount}};
}

QJsonObject TrayPreviewPayload::toJson() const {
    QJsonArray list;
    for (const TrayPreviewItem& item : items)
        list.append(item.toJson());
    return {{QStringLiteral("items"), list},
            {QStringLiteral("overflow"), overflow},
            {QStringLiteral("labels"), QJsonObject{{QStringLiteral("ignoreAll"), labels.ignoreAll},
                                                   {QStringLiteral("more"), labels.more}}}};
}

TrayPreviewPayload buildTrayPreview(const QList<ConversationGroup>& entries, const QString& dmTitle,
                                    const PreviewLocalizer& localize) {
    struct Candidate {
        const QString* sortKey;
        qsizetype order; // equal keys keep the list's order
        const ConversationGroup* entry;
        bool directAi;
    };
    static const QString noTime;
    QList<Candidate> candidates;
    for (const ConversationGroup& entry : entries) {
        const QString* entryTime = entry.lastMessageAt ? &*entry.lastMessageAt : &noTime;
        if (entry.unreadCount > 0)
            candidates.append({entryTime, candidates.size(), &entry, false});
        if (entry.directAi && entry.directAi->unreadCount > 0) {
            // A private chat that never reported its own time sorts with its island.
            const QString* dmTime =
                entry.directAi->lastMessageAt ? &*entry.directAi->lastMessageAt : entryTime;
            candidates.append({dmTime, candidates.size(), &entry, true});
        }
    }
    // Only the newest few are shown, so only they are ordered and localised.
    const qsizetype kept = std::min<qsizetype>(candidates.size(), TRAY_PREVIEW_LIMIT);
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(),
                      [](const Candidate& a, const Candidate& b) {
                          const int byTime = a.sortKey->compare(*b.sortKey);
                          return byTime != 0 ? byTime > 0 : a.order < b.order;
                      });

    TrayPreviewPayload payload;
    for (qsizetype i = 0; i < kept; ++i) {
        const ConversationGroup& entry = *candidates[i].entry;
        if (candidates[i].directAi) {
            const DirectAiSummary& dm = *entry.directAi;
            payload.items.append({dm.conversationId, QString(CONVERSATION_TYPE_DIRECT_AI), dmTitle,
                                  localize(dm.lastMessagePreview), dm.unreadCount});
        } else {
            payload.items.append({entry.conversationId, QString(CONVERSATION_TYPE_GROUP), entry.displayName,
                                  localize(entry.lastMessagePreview), entry.unreadCount});
        }
    }
    payload.overflow = candidates.size() - kept;
    return payload;
}

TrayPreviewPayload withTrayLabels(TrayPreviewPayload payload, const core::TextLookup& translate) {
    payload.labels.ignoreAll = translate(QStringLiteral("desktopNotify.trayIgnoreAll"), {});
    payload.labels.more = payload.overflow > 0 ? translate(QStringLiteral("desktopNotify.trayMore"),
                                                           {{QStringLiteral("count"), payload.overflow}})
                                               : QString();
    return payload;
}

UnreadSnapshot snapshotUnread(const QList<ConversationGroup>& entries) {
    UnreadSnapshot snapshot;
    snapshot.reserve(entries.size() * 2);
    for (const ConversationGroup& entry : entries) {
        snapshot.insert(entry.conversationId, entry.unreadCount);
        if (entry.directAi)
            snapshot.insert(entry.directAi->conversationId, entry.directAi->unreadCount);
    }
    return snapshot;
}

QList<UnreadIncrease> collectUnreadIncreases(const UnreadSnapshot& previous,
                                             const QList<ConversationGroup>& entries) {
    QList<UnreadIncrease> increases;
    for (const ConversationGroup& entry : entries) {
        if (entry.unreadCount > previous.value(entry.conversationId, 0))
            increases.append({entry.conversationId, entry.displayName, entry.lastMessagePreview});
        if (entry.directAi && entry.directAi->unreadCount > previous.value(entry.directAi->conversationId, 0))
            increases.append(
                {entry.directAi->conversationId, std::nullopt, entry.directAi->lastMessagePreview});
    }
    return increases;
}

ToastRoute toastRouteOf(const UnreadIncrease& increase) {
    return {increase.conversationId, increase.groupDisplayName ? QString(CONVERSATION_TYPE_GROUP)
                                                               : QString(CONVERSATION_TYPE_DIRECT_AI)};
}

} // namespace kiwa::frame

#include "conversation_rules.h"

#include "records.h"
#include "server_time.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kiwa::messaging {

qint64 computeTotalUnread(const QList<ConversationGroup>& groups) {
    qint64 total = 0;
    for (const ConversationGroup& g : groups) {
        total += g.unreadCount;
        if (g.directAi)
            total += g.directAi->unreadCount;
    }
    return total;
}

QString unreadBadgeLabel(qint64 total) {
    if (total <= 0)
        return QString();
    if (total > 99)
        return QStringLiteral("...");
    return QString::number(total);
}

QString unreadPillLabel(qint64 count) {
    if (count <= 0)
        return QString();
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

namespace {

QString placeholderKey(const QString& text) {
    if (text == core::IM_IMAGE_PREVIEW_PLACEHOLDER)
        return QString(PREVIEW_IMAGE_KEY);
    if (text == core::IM_VOICE_PREVIEW_PLACEHOLDER)
        return QString(PREVIEW_VOICE_KEY);
    if (text == core::IM_STICKER_PREVIEW_PLACEHOLDER)
        return QString(PREVIEW_STICKER_KEY);
    if (text == core::IM_CARD_PREVIEW_PLACEHOLDER)
        return QString(PREVIEW_CARD_KEY);
    return QString();
}

double timestampOrZero(const std::optional<QString>& text) {
    if (!text)
        return 0;
    const double ms = core::parseServerTimestampMs(*text);
    return std::isnan(ms) ? 0 : ms;
}

double bumpOf(const LocalBumps& bumps, const QString& conversationId) {
    const auto it = bumps.constFind(conversationId);
    return it == bumps.constEnd() ? 0 : double(*it);
}

} // namespace

bool isPreviewPlaceholder(const QString& text) {
    return !placeholderKey(text).isEmpty();
}

bool isTypePlaceholderPreview(const QString& messageType, const QString& text) {
    const bool typed =
        messageType == core::IM_IMAGE_MESSAGE_TYPE || messageType == core::IM_VOICE_MESSAGE_TYPE ||
        messageType == core::IM_STICKER_MESSAGE_TYPE || messageType == core::IM_CARD_MESSAGE_TYPE;
    return typed && isPreviewPlaceholder(text);
}

QString localizePreview(const std::optional<QString>& preview, const core::TextLookup& translate,
                        const QString& fallbackKey) {
    if (!preview)
        return translate(fallbackKey, {});
    const QString key = placeholderKey(*preview);
    return key.isEmpty() ? *preview : translate(key, {});
}

double groupActivityMs(const ConversationGroup& group) {
    double activity = std::max(timestampOrZero(group.lastMessageAt), timestampOrZero(group.createdAt));
    if (group.directAi)
        activity = std::max(activity, timestampOrZero(group.directAi->lastMessageAt));
    return activity;
}

double groupOrderKey(double activityMs, const ConversationGroup& group, const LocalBumps& bumps) {
    if (bumps.isEmpty())
        return activityMs;
    double key = std::max(activityMs, bumpOf(bumps, group.conversationId));
    if (group.directAi)
        key = std::max(key, bumpOf(bumps, group.directAi->conversationId));
    return key;
}

double groupOrderKey(const ConversationGroup& group, const LocalBumps& bumps) {
    return groupOrderKey(groupActivityMs(group), group, bumps);
}

QList<qsizetype> displayOrderByKeys(const QList<double>& keys) {
    QList<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a] > keys[b]; });
    return order;
}

QList<ConversationGroup> sortGroupsForDisplay(const QList<ConversationGroup>& active,
                                              const LocalBumps& bumps) {
    QList<double> keys;
    keys.reserve(active.size());
    for (const ConversationGroup& g : active)
        keys.append(groupOrderKey(g, bumps));
    QList<ConversationGroup> out;
    out.reserve(active.size());
    for (qsizetype i : displayOrderByKeys(keys))
        out.append(active[i]);
    return out;
}

bool isFeedbackConversation(const QVariantMap& target) {
    return target.value(QStringLiteral("conversationType")).toString() == QLatin1String("FEEDBACK");
}

bool isDmConversation(const QVariantMap& target, const QString& conversationId,
                      const QList<ConversationGroup>& entries) {
    const QString type = target.value(QStringLiteral("conversationType")).toString();
    if (type == QLatin1String("DIRECT_AI"))
        return true;
    if (type == QLatin1String("GROUP"))
        return false;
    return std::any_of(entries.begin(), entries.end(), [&conversationId](const ConversationGroup& g) {
        return g.directAi && g.directAi->conversationId == conversationId;
    });
}

std::optional<QString> nextLocateUnreadTarget(const QStringList& unreadInDisplayOrder,
                                              const std::optional<QString>& lastLocated) {
    if (unreadInDisplayOrder.isEmpty())
        return std::nullopt;
    const qsizetype last = lastLocated ? unreadInDisplayOrder.indexOf(*lastLocated) : -1;
    if (last < 0)
        return unreadInDisplayOrder.first();
    return unreadInDisplayOrder[(last + 1) % unreadInDisplayOrder.size()];
}

} // namespace kiwa::messaging

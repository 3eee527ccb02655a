/*
 * Turns conversation data into what the settings screens and the island archive show, with no
 * service calls. buildReportContent joins fixed labels and subject fields into newline-separated
 * report text. selfOf and partnerOf take the first and second entries of userMembers, while
 * agentOf scans all members. archiveRow builds one QVariantMap per archived message, using
 * messageLocalTime for its clock time and day line and archiveImageSize for picture boxes.
 */
#include "messaging/manage/manage_rules.h"

#include "messaging/conversations/conversation_rules.h"

#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

namespace {
const QString kDash = u"-"_s;

// Only the blank test trims: "  x " comes back unchanged, while "" or "   " becomes "-".
QString orDash(const QString& text) {
    return text.trimmed().isEmpty() ? kDash : text;
}
} // namespace

QString buildReportContent(const QString& kindWord, const ReportSubject& subject) {
    const QString name = subject.displayName.trimmed().isEmpty() ? kDash : subject.displayName;
    // Example: kindWord "BLOCK", spaceNo "", conversationId "c", personNo "" and displayName ""
    // give "[BLOCK] island member\nspaceNo: -\nconversationId: c\nmember: - (-)".
    return QStringList{u"[%1] island member"_s.arg(kindWord), u"spaceNo: "_s + orDash(subject.spaceNo),
                       u"conversationId: "_s + orDash(subject.conversationId),
                       u"member: %1 (%2)"_s.arg(orDash(subject.personNo), name)}
        .join(QLatin1Char('\n'));
}

std::optional<core::ImParticipantItem> selfOf(const ConversationGroup& group) {
    const QList<core::ImParticipantItem> users = userMembers(group);
    if (users.isEmpty())
        return std::nullopt;
    return users.first();
}

// A group with fewer than two user members has no partner, even when selfOf finds one.
std::optional<core::ImParticipantItem> partnerOf(const ConversationGroup& group) {
    const QList<core::ImParticipantItem> users = userMembers(group);
    if (users.size() < 2)
        return std::nullopt;
    return users.at(1);
}

// When there are several agents, the first in group.members wins, and the type must match exactly.
std::optional<core::ImParticipantItem> agentOf(const ConversationGroup& group) {
    for (const core::ImParticipantItem& m : group.members)
        if (m.participantType == QLatin1String("AI_AGENT"))
            return m;
    return std::nullopt;
}

QDateTime messageLocalTime(const core::ImMessage& message) {
    if (!message.serverReceivedAt)
        return {};
    const QDateTime at = QDateTime::fromString(*message.serverReceivedAt, Qt::ISODateWithMs);
    // A missing or unparsable serverReceivedAt gives an invalid QDateTime, which archiveRow treats
    // as having no time and no date line.
    return at.isValid() ? at.toLocalTime() : QDateTime();
}

QSizeF archiveImageSize(double width, double height) {
    constexpr double kWidth = 180, kMaxHeight = 260;
    // The negated tests also send NaN, zero and negative sizes to the 180 × 180 square. Example:
    // 360 × 540 gives w = 180 and height min(260, 270) = 260, while 100 × 50 stays 100 × 50. The
    // cap shortens only the height.
    if (!(width > 0) || !(height > 0))
        return {kWidth, kWidth};
    const double w = std::min(width, kWidth);
    return {w, std::min(kMaxHeight, w * height / width)};
}

QVariantMap archiveRow(const core::ImMessage& message, const core::ImMessage* previous,
                       const QString& unsupportedText) {
    QVariantMap row;
    row.insert(u"seq"_s, message.conversationSeq);
    const QDateTime at = messageLocalTime(message);
    row.insert(u"time"_s, at.isValid() ? at.toString(u"HH:mm"_s) : QString());
    const QDateTime before = previous ? messageLocalTime(*previous) : QDateTime();
    // The first row (no previous) gets a date line whenever its own time is valid, as does a row
    // below a message without a time. A row without a time never gets one.
    const bool newDay = at.isValid() && (!before.isValid() || before.date() != at.date());
    row.insert(u"dateLine"_s, newDay ? at.toString(u"yyyy-MM-dd"_s) : QString());
    const QJsonObject payload = message.displayPayload.value_or(QJsonObject());
    const QString url = payload.value(u"url"_s).toString();
    // A recall wins over the type, and an IMAGE without a url falls through to the text branch.
    if (message.recalledAt) {
        row.insert(u"kind"_s, u"recalled"_s);
    } else if (message.messageType == QLatin1String("IMAGE") && !url.isEmpty()) {
        const QSizeF box =
            archiveImageSize(payload.value(u"width"_s).toDouble(), payload.value(u"height"_s).toDouble());
        row.insert(u"kind"_s, u"image"_s);
        row.insert(u"imageUrl"_s, url);
        row.insert(u"imageWidth"_s, box.width());
        row.insert(u"imageHeight"_s, box.height());
    } else {
        // Text falls back from the payload, to displayTextPreview, to unsupportedText.
        QString text = payload.value(u"text"_s).toString();
        if (text.isEmpty())
            text = message.displayTextPreview.value_or(QString());
        row.insert(u"kind"_s, u"text"_s);
        row.insert(u"text"_s, text.isEmpty() ? unsupportedText : text);
    }
    return row;
}

} // namespace kiwa::messaging::manage

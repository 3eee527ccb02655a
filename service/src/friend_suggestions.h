#pragma once
// People a user may know and wants to invite to Kiwa (people named in their chats who are not on it),
// and the per-user switch that turns the suggestions off.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::service {

class Database;

struct NewSuggestion {
    QString userNo; // who the suggestion is for
    QString personName;
    int mentionCount = 1;
    double score = 0.5;
    QString message; // the one-line reason
    QStringList sourceConversationNames;
    QString lastMinedDate; // yyyy-MM-dd
};

class FriendSuggestionStore {
public:
    explicit FriendSuggestionStore(Database& db)
        : db_(db) {}

    bool enabled(const QString& userNo) const;
    void setEnabled(const QString& userNo, bool enabled);

    qint64 add(const NewSuggestion& suggestion);
    // {items, nextCursor}: suggestions after `cursor` (an id), oldest first; none while switched off.
    QJsonObject page(const QString& userNo, std::optional<qint64> cursor, int limit) const;
    // "INVITING" or "DISMISSED" (which hides it for good). Throws 404 for another user's or a hidden one.
    void setStatus(const QString& userNo, qint64 id, const QString& status);

private:
    Database& db_;
};

} // namespace kiwa::service

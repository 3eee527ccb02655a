#pragma once
// The agent's notebook of a conversation: Markdown pages it writes when asked, and the pinned
// scratchpad. People read them and tick task lines; every change raises the page's version, and a tick
// made against an older version than the page's is refused (409) so it never lands on a line that
// moved under it.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::service {

class Clock;
class Database;

inline const QString kNotebookScratchPath = QStringLiteral("/notebook.md");

struct NotePage {
    QString title;
    QString content;
};

// The page a chat message asks the agent to write ("note …", "start a new note for …", "记一下…"):
// a heading and, for a list after a colon, one task line per item.
std::optional<NotePage> parseNoteRequest(const QString& text);
// Whether a line is a Markdown task line ("- [ ] …", "1) [x] …"), and its mark's position.
std::optional<int> taskMarkIndex(const QString& line);

class NotebookStore {
public:
    NotebookStore(Database& db, const Clock& clock)
        : db_(db)
        , clock_(clock) {}

    // Writes a new page under /notes/ and returns its path.
    QString addPage(const QString& conversationId, const NotePage& page);
    // Replaces a page's content (the agent or another device), raising its version.
    void write(const QString& conversationId, const QString& path, const QString& title,
               const QString& content);
    QJsonObject list(const QString& conversationId) const;
    // Throws 404 for an unknown page.
    QJsonObject read(const QString& conversationId, const QString& path) const;
    // Throws 409 when `expectedVersion` is not the page's, 400 when the line is not that task line.
    QJsonObject toggle(const QString& conversationId, const QString& path, int line, const QString& lineText,
                       bool checked, qint64 expectedVersion);

private:
    Database& db_;
    const Clock& clock_;
};

// The relationship reading of an island: screenshots in, a scripted reading out once the service's
// clock has moved `processMs` past the request.
class NbtiStore {
public:
    NbtiStore(Database& db, const Clock& clock, int processMs)
        : db_(db)
        , clock_(clock)
        , processMs_(processMs) {}

    QJsonObject start(const QString& spaceNo, const QStringList& screenshotUrls);
    QJsonObject read(const QString& spaceNo);

private:
    Database& db_;
    const Clock& clock_;
    int processMs_;
};

} // namespace kiwa::service

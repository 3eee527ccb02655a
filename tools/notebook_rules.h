#pragma once

// The notebook's records and the rules of its pages: which lines are tasks, flipping one, how a page's
// Markdown becomes blocks on screen with each task row tied to its source line (never to its text:
// two pages lines may read the same, and a task-looking line inside a code block is no task), and the
// new-notes badge's arithmetic.

#include "core/result.h"
#include "core/text_lookup.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace kiwa::tools {

inline const QString NOTEBOOK_SCRATCH_PATH = QStringLiteral("/notebook.md");
inline constexpr qint64 NOTEBOOK_CONFLICT_CODE = 409;
inline const QString NOTEBOOK_SEEN_KEY = QStringLiteral("@kiwa/notebook_seen_at_v1");

struct NotebookNoteItem {
    QString path, title;
    std::optional<QString> snippet, updatedAt;
    QString folder; // FILES, ARTIFACTS, ARCHIVE, ROOT or UNKNOWN
    qint64 sizeBytes = 0;
};

struct NotebookScratch {
    std::optional<QString> snippet, updatedAt;
    qint64 sizeBytes = 0;
};

struct NotebookList {
    bool enabled = false;
    int total = 0;
    std::optional<NotebookScratch> scratch;
    QList<NotebookNoteItem> notes;
};

struct NotebookNote {
    QString path, title, content;
    qint64 version = 0;
    std::optional<QString> updatedAt;
    qint64 sizeBytes = 0;
};

struct NotebookCheckboxResult {
    qint64 version = 0;
    std::optional<QString> updatedAt;
};

core::Result<NotebookList> parseNotebookList(const QJsonValue& value);
core::Result<NotebookNote> parseNotebookNote(const QJsonValue& value);
core::Result<NotebookCheckboxResult> parseNotebookCheckboxResult(const QJsonValue& value);

struct TaskLine {
    int line = 0; // 1-based
    bool checked = false;
    QString text; // after "]", trimmed
    QString raw;  // the whole line
    bool operator==(const TaskLine&) const = default;
};

QList<TaskLine> scanTaskLines(const QString& content);
// `content` with the task at `line` set to `checked`, joined with LF; unchanged when it is no task.
QString flipTaskLine(const QString& content, int line, bool checked);

// One block of a page on screen: "rich" (Qt rich text), "code", "table", or "task" (a tickable row
// tied to its source line).
struct NoteBlock {
    QString kind;
    QString html;
    QString code;
    QList<QStringList> rows;
    int line = 0;
    bool checked = false;
    QVariantMap toVariantMap() const;
};
QList<NoteBlock> renderNoteBlocks(const QString& content);

// The greatest readable updatedAt of the pages and the scratchpad (ms); none when not enabled.
std::optional<qint64> latestNoteTime(const std::optional<NotebookList>& list);
bool hasNewNotes(std::optional<qint64> seenAt, std::optional<qint64> latest);

QString formatNoteTime(const std::optional<QString>& updatedAt, const core::TextLookup& t,
                       const QDateTime& now);
QString formatNoteSize(qint64 bytes);
QString noteFolderLabel(const QString& folder, const core::TextLookup& t);
// The analytics folder of a page path: SCRATCH, FILES, ARTIFACTS, ARCHIVE or ROOT.
QString notePathFolder(const QString& path);
int notePaper(const QString& path); // 0..4
double noteRotation(const QString& path);

} // namespace kiwa::tools

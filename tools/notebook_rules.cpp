/*
 * Turns the notebook service's JSON answers into list, note and checkbox records, finds and flips
 * Markdown task lines, renders a note into display blocks, and formats times, sizes, folder labels
 * and each path's paper and tilt. The field readers share one scheme: each records only the first
 * validation error in an optional and keeps reading, and the parser returns that error when it is
 * set. Task lines are numbered from 1 after splitting on any line ending, and rendering depends on
 * that numbering matching cmark's source positions for the same text.
 */
#include "notebook_rules.h"

#include "core/server_time.h"
#include "messaging/rows/agent_markdown.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmark-gfm.h>
#include <memory>

namespace kiwa::tools {

using core::Error;
using core::Result;

namespace {

QStringList splitLines(const QString& content) {
    // "\r\n" is tried first so a Windows line ending splits once instead of leaving an empty line
    // between.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    return content.split(breaks);
}

const QRegularExpression& taskPattern() {
    // Group 1 is the marker with its spaces and "[", group 2 the mark, group 3 the text after "]":
    // "  - [x] buy milk" gives "x" and " buy milk"; "1) [ ] a" matches too.
    static const QRegularExpression re(QStringLiteral("^(\\s*(?:[-*+]|\\d+[.)])\\s+\\[)([ xX])\\](.*)$"));
    return re;
}

// Each fence line toggles the fenced state in scanTaskLines, whichever of the two fence kinds it
// uses.
bool isFence(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

// A missing or null value is no error; a value of another type records one and reads as none.
std::optional<QString> optionalString(const QJsonObject& o, const char* key, std::optional<Error>& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString() && !error)
        error = Error::validation(QStringLiteral("Expected string"), QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Unlike the optional reader, a missing value is an error here; the result is then an empty
// string.
QString requiredString(const QJsonObject& o, const char* key, std::optional<Error>& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() && !error)
        error = Error::validation(QStringLiteral("Expected string"), QLatin1String(key));
    return v.toString();
}

qint64 requiredNumber(const QJsonObject& o, const char* key, std::optional<Error>& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() && !error)
        error = Error::validation(QStringLiteral("Expected number"), QLatin1String(key));
    // Fractions are cut toward zero: 12.9 becomes 12.
    return qint64(v.toDouble());
}

Result<NotebookNoteItem> parseItem(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"), QStringLiteral("notes"));
    const QJsonObject o = value.toObject();
    std::optional<Error> error;
    NotebookNoteItem item;
    item.path = requiredString(o, "path", error);
    item.title = requiredString(o, "title", error);
    item.snippet = optionalString(o, "snippet", error);
    // A folder outside the four known names, or none at all, becomes UNKNOWN without an error.
    const QString folder = o.value(QStringLiteral("folder")).toString();
    item.folder = QStringList{QStringLiteral("FILES"), QStringLiteral("ARTIFACTS"), QStringLiteral("ARCHIVE"),
                              QStringLiteral("ROOT")}
                          .contains(folder)
                      ? folder
                      : QStringLiteral("UNKNOWN");
    item.updatedAt = optionalString(o, "updatedAt", error);
    item.sizeBytes = requiredNumber(o, "sizeBytes", error);
    if (error)
        return *error;
    return item;
}

QString t(const core::TextLookup& lookup, const char* key, const QVariantMap& params = {}) {
    return lookup ? lookup(QLatin1String(key), params) : QLatin1String(key);
}

// A 31-multiplier string hash wrapping in 32 bits, then made non-negative; the lowest value has no
// positive counterpart, so it maps to the highest. For "ab": 97, then 31 × 97 + 98 = 3105.
int pathHash(const QString& path) {
    qint32 h = 0;
    for (const QChar c : path)
        h = qint32(quint32(31) * quint32(h) + c.unicode());
    return h == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(h);
}

// The source lines [first, last] (1-based) of `lines` as one text.
QString sourceSlice(const QStringList& lines, int first, int last) {
    return lines.mid(first - 1, last - first + 1).join(QLatin1Char('\n'));
}

// Only kind, html, code and rows are copied; line and checked keep their defaults, as these are
// not task blocks.
void appendRendered(QList<NoteBlock>& out, const QString& markdown) {
    for (const messaging::MarkdownBlock& b : messaging::renderAgentMarkdown(markdown)) {
        NoteBlock block;
        block.kind = b.kind;
        block.html = b.html;
        block.code = b.code;
        block.rows = b.rows;
        out.append(block);
    }
}

void renderList(cmark_node* list, const QStringList& lines, const QHash<int, TaskLine>& tasks,
                QList<NoteBlock>& out) {
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
        const int first = cmark_node_get_start_line(item);
        // Clamped so the slice always holds at least the item's first line.
        const int last = std::max(first, cmark_node_get_end_line(item));
        // Found by the item's start line, which must equal the number scanTaskLines gave the same
        // line.
        const auto task = tasks.constFind(first);
        if (task == tasks.constEnd()) {
            appendRendered(out, sourceSlice(lines, first, last));
            continue;
        }
        NoteBlock block;
        block.kind = QStringLiteral("task");
        block.line = task->line;
        block.checked = task->checked;
        const QList<messaging::MarkdownBlock> text = messaging::renderAgentMarkdown(task->text);
        // Only the first block rendered from the task text is kept.
        block.html = text.isEmpty() ? QString() : text.first().html;
        out.append(block);
        // What the item holds below its own line (a nested list, say) follows it.
        if (last > first)
            appendRendered(out, sourceSlice(lines, first + 1, last));
    }
}

} // namespace

Result<NotebookList> parseNotebookList(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"));
    const QJsonObject o = value.toObject();
    NotebookList list;
    if (!o.value(QStringLiteral("enabled")).isBool())
        return Error::validation(QStringLiteral("Expected boolean"), QStringLiteral("enabled"));
    list.enabled = o.value(QStringLiteral("enabled")).toBool();
    // A missing total reads as 0 rather than failing.
    list.total = o.value(QStringLiteral("total")).toInt();
    const QJsonValue scratch = o.value(QStringLiteral("scratch"));
    if (scratch.isObject()) {
        std::optional<Error> error;
        NotebookScratch s;
        s.snippet = optionalString(scratch.toObject(), "snippet", error);
        s.updatedAt = optionalString(scratch.toObject(), "updatedAt", error);
        s.sizeBytes = requiredNumber(scratch.toObject(), "sizeBytes", error);
        if (!error) // a malformed scratchpad reads as none
            list.scratch = s;
    }
    const QJsonValue notes = o.value(QStringLiteral("notes"));
    if (!notes.isArray())
        return Error::validation(QStringLiteral("Expected array"), QStringLiteral("notes"));
    for (const QJsonValue& item : notes.toArray()) {
        Result<NotebookNoteItem> parsed = parseItem(item);
        // A single bad note fails the whole list.
        if (!parsed.ok())
            return parsed.error();
        list.notes.append(parsed.value());
    }
    return list;
}

Result<NotebookNote> parseNotebookNote(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"));
    const QJsonObject o = value.toObject();
    std::optional<Error> error;
    NotebookNote note;
    note.path = requiredString(o, "path", error);
    note.title = requiredString(o, "title", error);
    note.content = requiredString(o, "content", error);
    note.version = requiredNumber(o, "version", error);
    note.updatedAt = optionalString(o, "updatedAt", error);
    note.sizeBytes = requiredNumber(o, "sizeBytes", error);
    if (error)
        return *error;
    return note;
}

Result<NotebookCheckboxResult> parseNotebookCheckboxResult(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"));
    std::optional<Error> error;
    NotebookCheckboxResult result;
    result.version = requiredNumber(value.toObject(), "version", error);
    result.updatedAt = optionalString(value.toObject(), "updatedAt", error);
    if (error)
        return *error;
    return result;
}

QList<TaskLine> scanTaskLines(const QString& content) {
    QList<TaskLine> tasks;
    bool fenced = false;
    // Lines inside fences and the fence lines themselves are never tasks; an unclosed fence hides
    // every line after it.
    const QStringList lines = splitLines(content);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isFence(lines[i])) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        const auto m = taskPattern().match(lines[i]);
        // Any mark but a space counts as checked, so both "x" and "X" do; the text is trimmed and
        // the line number is 1-based.
        if (m.hasMatch())
            tasks.append(
                {int(i + 1), m.captured(2) != QLatin1String(" "), m.captured(3).trimmed(), lines[i]});
    }
    return tasks;
}

QString flipTaskLine(const QString& content, int line, bool checked) {
    // Acts only on a real task line outside fences; any other line number returns the content
    // untouched.
    for (const TaskLine& task : scanTaskLines(content)) {
        if (task.line != line)
            continue;
        QStringList lines = splitLines(content);
        const auto m = taskPattern().match(lines[line - 1]);
        // Only the one mark character is replaced, and a checked mark is always written as
        // lowercase "x".
        lines[line - 1].replace(m.capturedStart(2), 1, checked ? QStringLiteral("x") : QStringLiteral(" "));
        // Lines are rejoined with "\n", so a flipped text loses any "\r\n" or "\r" endings it had.
        return lines.join(QLatin1Char('\n'));
    }
    return content;
}

QVariantMap NoteBlock::toVariantMap() const {
    QVariantList tableRows;
    for (const QStringList& row : rows)
        tableRows.append(row);
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("html"), html},
            {QStringLiteral("code"), code}, {QStringLiteral("rows"), tableRows},
            {QStringLiteral("line"), line}, {QStringLiteral("checked"), checked}};
}

QList<NoteBlock> renderNoteBlocks(const QString& content) {
    const QStringList lines = splitLines(content);
    QHash<int, TaskLine> tasks;
    for (const TaskLine& task : scanTaskLines(content))
        tasks.insert(task.line, task);
    // Rejoined with "\n" so cmark counts the same lines splitLines did and its line numbers index
    // the same list.
    const QByteArray source = lines.join(QLatin1Char('\n')).toUtf8();
    // The tree is freed on every return; CMARK_OPT_SOURCEPOS is needed for the start and end lines
    // read below.
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_SOURCEPOS),
        &cmark_node_free);
    QList<NoteBlock> out;
    for (cmark_node* node = cmark_node_first_child(document.get()); node; node = cmark_node_next(node)) {
        // Top-level lists go item by item so task items become task blocks; every other top-level
        // node is rendered again from its own source lines.
        if (cmark_node_get_type(node) == CMARK_NODE_LIST) {
            renderList(node, lines, tasks, out);
            continue;
        }
        const int first = cmark_node_get_start_line(node);
        appendRendered(out, sourceSlice(lines, first, std::max(first, cmark_node_get_end_line(node))));
    }
    return out;
}

std::optional<qint64> latestNoteTime(const std::optional<NotebookList>& list) {
    // None when there is no list, the notebook is disabled, or no note or scratchpad time parses
    // to a finite value.
    if (!list || !list->enabled)
        return std::nullopt;
    std::optional<qint64> latest;
    const auto consider = [&latest](const std::optional<QString>& at) {
        if (!at)
            return;
        const double ms = core::parseServerTimestampMs(*at);
        if (std::isfinite(ms) && (!latest || qint64(ms) > *latest))
            latest = qint64(ms);
    };
    for (const NotebookNoteItem& note : list->notes)
        consider(note.updatedAt);
    if (list->scratch)
        consider(list->scratch->updatedAt);
    return latest;
}

bool hasNewNotes(std::optional<qint64> seenAt, std::optional<qint64> latest) {
    // No latest time is never new; any latest time is new when nothing was seen; equal times are
    // not new.
    return latest.has_value() && (!seenAt.has_value() || *latest > *seenAt);
}

QString formatNoteTime(const std::optional<QString>& updatedAt, const core::TextLookup& lookup,
                       const QDateTime& now) {
    if (!updatedAt)
        return {};
    const QDateTime parsed = core::parseServerDate(*updatedAt);
    if (!parsed.isValid())
        return {};
    // Compared as calendar dates in now's zone: a time at 09:05 today shows "09:05", one on the
    // day before the "yesterday" text, one earlier this year month and day, and any older one the
    // full date.
    const QDateTime at = parsed.toTimeZone(now.timeZone());
    const QDate today = now.date();
    if (at.date() == today)
        return QStringLiteral("%1:%2")
            .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
            .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
    if (at.date() == today.addDays(-1))
        return t(lookup, "notebook.timeYesterday");
    if (at.date().year() == today.year())
        return t(lookup, "notebook.dateMd",
                 {{QStringLiteral("m"), at.date().month()}, {QStringLiteral("d"), at.date().day()}});
    return t(lookup, "notebook.dateYmd",
             {{QStringLiteral("y"), at.date().year()},
              {QStringLiteral("m"), at.date().month()},
              {QStringLiteral("d"), at.date().day()}});
}

QString formatNoteSize(qint64 bytes) {
    // Under 1024 bytes the count is shown as is; from there KB with one decimal, so 1536 gives
    // "1.5 KB", with no larger unit.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString noteFolderLabel(const QString& folder, const core::TextLookup& lookup) {
    if (folder == QLatin1String("FILES"))
        return t(lookup, "notebook.folderFiles");
    if (folder == QLatin1String("ARTIFACTS"))
        return t(lookup, "notebook.folderArtifacts");
    if (folder == QLatin1String("ARCHIVE"))
        return t(lookup, "notebook.folderArchive");
    // ROOT, SCRATCH, UNKNOWN and any other value get no label.
    return {};
}

QString notePathFolder(const QString& path) {
    // The exact scratch path is checked before the folder prefixes.
    if (path == NOTEBOOK_SCRATCH_PATH)
        return QStringLiteral("SCRATCH");
    if (path.startsWith(QLatin1String("/files/")))
        return QStringLiteral("FILES");
    if (path.startsWith(QLatin1String("/artifacts/")))
        return QStringLiteral("ARTIFACTS");
    if (path.startsWith(QLatin1String("/archive/")))
        return QStringLiteral("ARCHIVE");
    return QStringLiteral("ROOT");
}

int notePaper(const QString& path) {
    // pathHash is never negative, so the paper is 0 to 4; "ab" hashes to 3105 and gets paper 0.
    return pathHash(path) % 5;
}

double noteRotation(const QString& path) {
    static const double tilts[] = {-1.4, -0.7, 0.5, 1.0, 1.5};
    // A different slice of the same hash picks the tilt: for "ab", 3105 / 7 = 443, and 443 % 5 = 3
    // gives 1.0.
    return tilts[(pathHash(path) / 7) % 5];
}

} // namespace kiwa::tools

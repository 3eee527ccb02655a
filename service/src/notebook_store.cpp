/*
 * Keeps each conversation's notebook pages in notebook_pages, keyed by conversation and path, with
 * a version that every write raises. parseNoteRequest turns a chat request into a NotePage, and
 * addPage stores it under a free slug path. list separates the scratchpad from ordinary pages and
 * adds snippets and folders. toggle reads a page, checks the caller's version, flips one task mark
 * and saves through write, so the version rises. NbtiStore keeps one reading row per island: it
 * reports GENERATING until processMs has passed, then builds a scripted reading chosen by the
 * screenshot count and records SUCCESS.
 */
#include "notebook_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kiwa::service {

namespace {

// Group 1 spans the indent, the bullet ("-", "*", "+", or digits followed by "." or ")"), the
// spaces and the "[". Its length is therefore the index of the mark character, which must be a
// space, x or X followed by "]". For example, in "  - [ ] milk" group 1 is "  - [" and the mark
// sits at index 5.
const QRegularExpression& taskPattern() {
    static const QRegularExpression re(u"^(\\s*(?:[-*+]|\\d+[.)])\\s+\\[)([ xX])\\]"_s);
    return re;
}

// The first lines of a page below its heading (a page's title is shown apart from its snippet); a
// text without a heading, such as the scratchpad, starts at its first line.
QString snippetOf(const QString& content) {
    // The heading pattern allows zero spaces after the hashes, so a line starting with "#word"
    // also counts as a heading.
    static const QRegularExpression heading(u"^#+\\s*"_s);
    QStringList lines;
    bool headed = false;
    for (const QString& line : content.split(u'\n')) {
        QString plain = line.trimmed();
        // Only a heading that comes before any kept line is dropped. Later headings stay, with
        // their hashes stripped. For example, "# Trip\n\n- [ ] tent" gives "- [ ] tent".
        if (lines.isEmpty() && !headed && plain.contains(heading)) {
            headed = true;
            continue;
        }
        plain.remove(heading);
        if (!plain.isEmpty())
            lines.append(plain);
    }
    // The snippet keeps at most four non-empty lines, then cuts the result to 200 characters.
    return lines.mid(0, 4).join(u'\n').left(200);
}

// Any path without one of these prefixes falls into ROOT, including /notes/ pages.
QString folderOf(const QString& path) {
    for (const auto& [prefix, folder] :
         {std::pair{u"/files/"_s, u"FILES"_s}, std::pair{u"/artifacts/"_s, u"ARTIFACTS"_s},
          std::pair{u"/archive/"_s, u"ARCHIVE"_s}})
        if (path.startsWith(prefix))
            return folder;
    return u"ROOT"_s;
}

// Keeps lowercase ASCII letters and digits and collapses every run of other characters into a
// single "-". The result is cut to 40 characters, edge dashes are trimmed, and "note" is used when
// nothing remains. For example, "Weekend Trip!" becomes "weekend-trip", and an all-Chinese title
// becomes "note".
QString slug(const QString& title) {
    QString out;
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    out = out.mid(0, 40);
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? u"note"_s : out;
}

// Expects the columns in the order path, title, content, version, updated_at, as both list and
// read select them. sizeBytes is the UTF-8 length of the content, not its character count.
QJsonObject pageJson(const Row& r) {
    return {{u"path"_s, r.value(0).toString()},
            {u"title"_s, r.value(1).toString()},
            {u"content"_s, r.value(2).toString()},
            {u"version"_s, r.value(3).toDouble()},
            {u"updatedAt"_s, isoTime(r.value(4).toLongLong())},
            {u"sizeBytes"_s, double(r.value(2).toString().toUtf8().size())}};
}

} // namespace

std::optional<int> taskMarkIndex(const QString& line) {
    const auto m = taskPattern().match(line);
    return m.hasMatch() ? std::optional<int>(int(m.capturedLength(1))) : std::nullopt;
}

// After a recognised opening phrase and any colons or spaces, the rest of the text is the request;
// an empty rest yields nothing. For example, "note down shopping: milk, eggs" gives the title
// "shopping" and the content "# shopping\n\n- [ ] milk\n- [ ] eggs\n".
std::optional<NotePage> parseNoteRequest(const QString& text) {
    static const QRegularExpression asks(
        u"^\\s*(?:(?:please\\s+)?(?:start\\s+a\\s+(?:new\\s+)?note(?:\\s+(?:for|about|on))?|note(?:\\s+down)?"
        u"|jot\\s+down|"
        u"make\\s+a\\s+(?:list|note)(?:\\s+(?:for|of))?)|记一下|记下|新建笔记|记笔记)[:：\\s]*(.*)$"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = asks.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString body = m.captured(1).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    NotePage page;
    // Either an ASCII or a full-width colon splits the title from the items. Without one, the
    // whole body becomes the title, capped at 60 characters, and the page gets the fixed sentence
    // instead of tasks.
    const qsizetype colon = body.indexOf(QRegularExpression(u"[:：]"_s));
    page.title = (colon > 0 ? body.left(colon) : body).trimmed().left(60);
    QStringList items;
    if (colon > 0)
        for (const QString& item : body.mid(colon + 1).split(QRegularExpression(u"[,，、;；\\n]"_s)))
            if (!item.trimmed().isEmpty())
                items.append(u"- [ ] "_s + item.trimmed());
    page.content = u"# "_s + page.title + u"\n\n"_s +
                   (items.isEmpty() ? u"Noted by the octopus."_s : items.join(u'\n')) + u"\n"_s;
    return page;
}

// Tries base.md first, then base-2.md, base-3.md and so on until no page in the conversation has
// that path. For example, a second "Shopping" page lands at /notes/shopping-2.md.
QString NotebookStore::addPage(const QString& conversationId, const NotePage& page) {
    const QString base = u"/notes/"_s + slug(page.title);
    QString path = base + u".md"_s;
    for (int n = 2; db_.one(u"SELECT 1 FROM notebook_pages WHERE conversation_id = ? AND path = ?"_s,
                            {conversationId, path});
         ++n)
        path = base + u"-%1.md"_s.arg(n);
    write(conversationId, path, page.title, page.content);
    return path;
}

void NotebookStore::write(const QString& conversationId, const QString& path, const QString& title,
                          const QString& content) {
    // A single upsert both creates and replaces. A new page starts at version 1; an existing one
    // takes the new title and content and goes to version + 1.
    db_.exec(u"INSERT INTO notebook_pages (conversation_id, path, title, content, version, updated_at) "
             u"VALUES (?, ?, ?, ?, 1, ?) ON CONFLICT(conversation_id, path) DO UPDATE SET "
             u"title = excluded.title, content = excluded.content, version = version + 1, "
             u"updated_at = excluded.updated_at"_s,
             {conversationId, path, title, content, clock_.nowMs()});
}

// Pages are ordered newest first, with the path breaking ties. The page at kNotebookScratchPath
// goes under "scratch" with no title or folder and is not counted in "total". When there is no
// scratch page, that key is absent.
QJsonObject NotebookStore::list(const QString& conversationId) const {
    QJsonArray notes;
    QJsonObject out{{u"enabled"_s, true}};
    for (const Row& r : db_.select(u"SELECT path, title, content, version, updated_at FROM notebook_pages "
                                   u"WHERE conversation_id = ? ORDER BY updated_at DESC, path"_s,
                                   {conversationId})) {
        const QJsonObject page = pageJson(r);
        if (page.value(u"path"_s).toString() == kNotebookScratchPath) {
            out.insert(u"scratch"_s,
                       QJsonObject{{u"snippet"_s, snippetOf(page.value(u"content"_s).toString())},
                                   {u"updatedAt"_s, page.value(u"updatedAt"_s)},
                                   {u"sizeBytes"_s, page.value(u"sizeBytes"_s)}});
            continue;
        }
        notes.append(QJsonObject{{u"path"_s, page.value(u"path"_s)},
                                 {u"title"_s, page.value(u"title"_s)},
                                 {u"snippet"_s, snippetOf(page.value(u"content"_s).toString())},
                                 {u"folder"_s, folderOf(page.value(u"path"_s).toString())},
                                 {u"updatedAt"_s, page.value(u"updatedAt"_s)},
                                 {u"sizeBytes"_s, page.value(u"sizeBytes"_s)}});
    }
    out.insert(u"total"_s, int(notes.size()));
    out.insert(u"notes"_s, notes);
    return out;
}

QJsonObject NotebookStore::read(const QString& conversationId, const QString& path) const {
    const auto r = db_.one(u"SELECT path, title, content, version, updated_at FROM notebook_pages "
                           u"WHERE conversation_id = ? AND path = ?"_s,
                           {conversationId, path});
    if (!r)
        throw ApiError::biz(404, u"note not found"_s);
    return pageJson(*r);
}

QJsonObject NotebookStore::toggle(const QString& conversationId, const QString& path, int line,
                                  const QString& lineText, bool checked, qint64 expectedVersion) {
    // read throws the 404 for an unknown page before any version check.
    const QJsonObject page = read(conversationId, path);
    // A stale version yields 409 and carries the current version, so the client can re-read and
    // retry.
    if (qint64(page.value(u"version"_s).toDouble()) != expectedVersion)
        throw ApiError{200, 409, u"the note changed since it was read"_s,
                       QJsonObject{{u"version"_s, page.value(u"version"_s)}}};
    // Lines are split on CRLF, CR or LF and rejoined with LF, so any toggle also normalises the
    // page's line endings.
    QStringList lines = page.value(u"content"_s).toString().split(QRegularExpression(u"\\r\\n|\\r|\\n"_s));
    if (line < 1 || line > lines.size())
        throw ApiError::badRequest(u"line is outside the note"_s);
    QString& target = lines[line - 1];
    const auto mark = taskMarkIndex(target);
    // The trimmed text must match the trimmed client text, which catches a line that shifted even
    // when the versions agree.
    if (!mark || target.trimmed() != lineText.trimmed())
        throw ApiError::badRequest(u"line is not that task line"_s);
    // Unticking writes a space and ticking writes a lowercase "x", so an "X" that is ticked again
    // becomes "x".
    target[*mark] = checked ? u'x' : u' ';
    write(conversationId, path, page.value(u"title"_s).toString(), lines.join(u'\n'));
    // The page is read back so the response carries the version write produced. For example, a
    // tick sent with expectedVersion 3 returns version 4.
    const QJsonObject now = read(conversationId, path);
    return {{u"version"_s, now.value(u"version"_s)}, {u"updatedAt"_s, now.value(u"updatedAt"_s)}};
}

// Each island has one row. Starting again overwrites the status, start time and newline-joined
// screenshots, so an earlier SUCCESS returns to GENERATING.
QJsonObject NbtiStore::start(const QString& spaceNo, const QStringList& screenshotUrls) {
    db_.exec(u"INSERT INTO nbti_readings (space_no, status, started_at, screenshots) VALUES (?, "
             u"'GENERATING', ?, ?) "
             u"ON CONFLICT(space_no) DO UPDATE SET status = 'GENERATING', started_at = excluded.started_at, "
             u"screenshots = excluded.screenshots"_s,
             {spaceNo, clock_.nowMs(), screenshotUrls.join(u'\n')});
    return {{u"status"_s, u"GENERATING"_s}};
}

QJsonObject NbtiStore::read(const QString& spaceNo) {
    const auto r =
        db_.one(u"SELECT status, started_at, screenshots FROM nbti_readings WHERE space_no = ?"_s, {spaceNo});
    if (!r)
        return {{u"status"_s, u"NOT_STARTED"_s}};
    // The reading stays GENERATING until processMs has passed since started_at. Once that time has
    // passed, or when the status is already SUCCESS, the reading is rebuilt from the stored
    // screenshots on every call.
    if (r->value(0).toString() == u"GENERATING"_s && clock_.nowMs() - r->value(1).toLongLong() < processMs_)
        return {{u"status"_s, u"GENERATING"_s}};
    // The scripted reading: chosen by how many screenshots were read, so a retest can differ.
    static const char* const kTypes[][3] = {
        {"Tidepool Twins", "You finish each other's sentences and each other's snacks.",
         "Your chats move in the same rhythm: quick replies, shared jokes and plans made in one breath."},
        {"Lighthouse & Ship", "One of you keeps the light on, the other always finds the way home.",
         "One of you starts most conversations, the other answers with long, careful messages."},
        {"Coral Builders", "Small daily messages that grow into something huge.",
         "You check in every day, even when there is nothing special to say."}};
    // Counts the non-empty stored lines and picks the type by count modulo 3. For example, 3
    // screenshots give the first type, 4 the second and 5 the third.
    const int count = int(r->value(2).toString().split(u'\n', Qt::SkipEmptyParts).size());
    const auto& type = kTypes[count % 3];
    const QJsonObject nbti{
        {u"nbti_type"_s, QString::fromUtf8(type[0])},
        {u"nbti_description"_s, QString::fromUtf8(type[1])},
        {u"reasoning"_s, QString::fromUtf8(type[2])},
        {u"roast_execution"_s,
         u"Read %1 screenshots and counted 47 emoji. Respectfully: touch grass together."_s.arg(count)},
        {u"octopus_alias"_s, u"The Matchmaker"_s},
        {u"octopus_declaration"_s, u"I've seen your chats. I approve."_s}};
    // The update runs on every completed read, and repeating it changes nothing.
    db_.exec(u"UPDATE nbti_readings SET status = 'SUCCESS' WHERE space_no = ?"_s, {spaceNo});
    return {{u"status"_s, u"SUCCESS"_s}, {u"nbti"_s, nbti}};
}

} // namespace kiwa::service

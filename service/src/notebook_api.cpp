// The notebook of a conversation (list, read, tick a task line) and the relationship reading of an
// island; plus the test hook through which "another device" edits a page.

#include "common.h"
#include "im_store.h"
#include "notebook_store.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"

namespace kiwa::service {

namespace {

// Trims the raw value and accepts it only when it starts with "/" and is at most 512 characters
// long after trimming. For example, " /notes/a.md " becomes "/notes/a.md", while "notes/a.md" is
// refused with a 400.
QString notePath(const QString& raw) {
    const QString path = raw.trimmed();
    if (!path.startsWith(u'/') || path.size() > 512)
        throw ApiError::badRequest(u"path must be a note path starting with /"_s);
    return path;
}

// Each entry must be a non-blank text of at most 2048 characters, and its trimmed form is kept.
// Any other entry rejects the whole request rather than being skipped.
QStringList screenshotUrlsOf(const QJsonObject& body) {
    QStringList urls;
    for (const QJsonValue& url : reqArray(body, u"screenshotUrls"_s, 20)) {
        if (!url.isString() || url.toString().trimmed().isEmpty() || url.toString().size() > 2048)
            throw ApiError::badRequest(u"screenshotUrls must be addresses (texts)"_s);
        urls.append(url.toString().trimmed());
    }
    // The minimum is checked after the loop, so only accepted entries count toward it.
    if (urls.size() < 3)
        throw ApiError::badRequest(u"at least 3 screenshots are needed"_s);
    return urls;
}

} // namespace

// Every route confirms that the caller belongs to the conversation or island named by the path
// parameter before it touches the notebook or the reading.
void registerNotebookApi(Services& s) {
    Router& r = *s.router;
    const QString base = u"/api/im/conversations/{conversationId}/workspace"_s;
    r.add("GET", base + u"/notes"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        return s.notebooks->list(ctx.param(0));
    });
    r.add("GET", base + u"/note"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        return s.notebooks->read(ctx.param(0), notePath(ctx.req.queryValue(u"path"_s)));
    });
    r.add("PATCH", base + u"/note/checkbox"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        const QJsonObject body = ctx.body();
        const QString path = notePath(reqString(body, u"path"_s, 512));
        // The line is 1-based. This bound only limits the input; toggle still checks the line
        // against the page's actual length.
        const int line = int(reqInt(body, u"line"_s, 1, 100000));
        const QString lineText = reqString(body, u"lineText"_s, 10000);
        // A missing "checked" is refused instead of defaulting to false, so a tick can never be
        // silently cleared.
        const auto checked = optBool(body, u"checked"_s);
        if (!checked)
            throw ApiError::badRequest(u"checked must be a boolean"_s);
        const qint64 expected = reqInt(body, u"expectedVersion"_s, 0, qint64(1) << 53);
        return s.inTransaction(
            [&] { return s.notebooks->toggle(ctx.param(0), path, line, lineText, *checked, expected); });
    });

    r.add("GET", u"/api/spaces/{spaceNo}/nbti"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.spaces->requireMember(ctx.param(0), ctx.userNo);
        // The read runs in a transaction because NbtiStore::read can also write the SUCCESS
        // status.
        return s.inTransaction([&] { return s.nbti->read(ctx.param(0)); });
    });
    r.add("POST", u"/api/spaces/{spaceNo}/nbti"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.spaces->requireMember(ctx.param(0), ctx.userNo);
        // The screenshots are validated outside the transaction, so bad input fails before
        // anything is written.
        const QStringList urls = screenshotUrlsOf(ctx.body());
        return s.inTransaction([&] { return s.nbti->start(ctx.param(0), urls); });
    });
}

// Posts the agent's announcement only for a completed nbti event whose conversation belongs to
// this island. Every other event returns without error, and the membership check happens only
// after that filter.
void reportGameplayToChat(Services& s, const QString& spaceNo, const QString& userNo,
                          const QJsonObject& event) {
    const QString conversationId = event.value(u"conversationId"_s).toString();
    if (event.value(u"gameplayType"_s).toString() != u"nbti"_s ||
        event.value(u"action"_s).toString() != u"completed"_s || conversationId.isEmpty() ||
        s.im->spaceOf(conversationId) != spaceNo)
        return;
    s.im->requireMember(conversationId, userNo);
    const auto agent = s.im->agentOf(conversationId);
    const QString type = event.value(u"result"_s).toObject().value(u"nbti_type"_s).toString().trimmed();
    // Without an agent in the conversation, or with an empty reading type, nothing is posted.
    if (!agent || type.isEmpty())
        return;
    NewMessage m;
    m.conversationId = conversationId;
    m.senderParticipantId = agent->id;
    // The message id is tied to the event's clientEventId. When the event has no clientEventId, a
    // fresh uuid makes each report distinct.
    m.clientMessageId = u"nbti-report:"_s + event.value(u"clientEventId"_s).toString(newUuid());
    m.messageType = u"TEXT"_s;
    // The type is cut to 80 characters before it is put into the text.
    m.payload = QJsonObject{{u"text"_s, u"🐙 I read your chats: you two are **%1**!"_s.arg(type.left(80))}};
    s.im->post(m);
}

// The hook is reachable without a user. The title defaults to the path's last segment; for
// example, "/notes/trip.md" gives "trip.md". The write commits first, and the page is then read
// back outside the transaction.
void registerNotebookTestHooks(Services& s) {
    // {conversationId, path, content, title?}: a page written elsewhere (raises its version).
    s.router->add("POST", u"/__test/notebook-write"_s, Access::Public,
                  [&s](RequestContext& ctx) -> QJsonValue {
                      const QJsonObject body = ctx.body();
                      const QString conversationId = reqString(body, u"conversationId"_s, 128);
                      const QString path = notePath(reqString(body, u"path"_s, 512));
                      const QString content = reqString(body, u"content"_s, 100000);
                      const QString title = optString(body, u"title"_s, 200).value_or(path.section(u'/', -1));
                      s.inTransaction([&] { s.notebooks->write(conversationId, path, title, content); });
                      return s.notebooks->read(conversationId, path);
                  });
}

} // namespace kiwa::service

// Ending a friendship and what is left of it: deleting the friend of a shared island (with or without
// keeping it), and the read-only archive of a kept island (pages, search, around a message, removal).

#include "common.h"
#include "database.h"
#include "im_store.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"

#include <algorithm>

namespace kiwa::service {

namespace {

// Upper bound for the `limit` query parameter on every archive read.
constexpr int kArchivePageMax = 100;

// The island's group chat, for a member who still has it (archived or not).
QString groupOf(Services& s, const QString& spaceNo) {
    // An unknown island answers 404.
    const auto row = s.db->one(u"SELECT group_conversation_id FROM spaces WHERE space_no = ?"_s, {spaceNo});
    if (!row)
        throw ApiError::notFound(u"no such space"_s);
    return row->value(0).toString();
}

// The row exists only while the user is a current member, so one who left or never joined gets 404
// here. A member counts as archived when `archived_at` is set.
bool isArchivedFor(Services& s, const QString& spaceNo, const QString& userNo) {
    const auto row =
        s.db->one(u"SELECT archived_at FROM space_members WHERE space_no = ? AND user_no = ? AND "
                  u"left_at IS NULL"_s,
                  {spaceNo, userNo});
    if (!row)
        throw ApiError::notFound(u"no such space"_s);
    return !row->value(0).isNull();
}

// The group chat of an island the user keeps as archived; 404 for any other island.
QString archivedGroup(Services& s, const QString& spaceNo, const QString& userNo) {
    // Both an unknown island and one the user has not archived answer with the same 404.
    if (!isArchivedFor(s, spaceNo, userNo))
        throw ApiError::notFound(u"no archived island with this number"_s);
    return groupOf(s, spaceNo);
}

// Every other current member with a non-empty `user_no`; seats with a null or empty `user_no` are
// skipped, and the caller is excluded.
QStringList partnersOf(Services& s, const QString& spaceNo, const QString& userNo) {
    QStringList partners;
    for (const Row& r :
         s.db->select(u"SELECT user_no FROM space_members WHERE space_no = ? AND left_at IS NULL "
                      u"AND user_no IS NOT NULL AND user_no <> '' AND user_no <> ?"_s,
                      {spaceNo, userNo}))
        partners.append(r.value(0).toString());
    return partners;
}

int limitOf(const RequestContext& ctx, int fallback) {
    // Gives `fallback` when `limit` is absent. Values outside 1 to 100 (for example "0" or "101")
    // answer 400.
    return int(queryInt(ctx.req.queryValue(u"limit"_s), u"limit"_s, 1, kArchivePageMax).value_or(fallback));
}

std::optional<qint64> beforeSeqOf(const RequestContext& ctx) {
    // An absent `beforeSeq` gives nullopt; a present one must be a positive integer.
    return queryInt(ctx.req.queryValue(u"beforeSeq"_s), u"beforeSeq"_s, 1,
                    std::numeric_limits<qint64>::max());
}

// Archive pages answer newest first.
QJsonObject newestFirst(QJsonObject page) {
    // Only "items" is replaced, and every other key of the page is kept. For example, items [a, b,
    // c] become [c, b, a].
    QJsonArray items = page.value(u"items"_s).toArray();
    QJsonArray reversed;
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        reversed.append(items.at(i));
    page.insert(u"items"_s, reversed);
    return page;
}

void registerFriendDelete(Services& s) {
    s.router->add("POST", u"/api/friend/{spaceNo}/delete"_s, Access::User,
                  [&s](RequestContext& ctx) -> QJsonValue {
                      // Keeping the archive is the default when the body leaves out `keep`.
                      const bool keep = optBool(ctx.body(), u"keep"_s).value_or(true);
                      const QString spaceNo = ctx.param(0);
                      s.inTransaction([&] {
                          // Deleting again from an island already archived answers 404, the same
                          // as for an unknown island.
                          if (isArchivedFor(s, spaceNo, ctx.userNo))
                              throw ApiError::notFound(u"no such space"_s);
                          const QStringList partners = partnersOf(s, spaceNo, ctx.userNo);
                          // Nothing changes when no partner is left to remove.
                          if (partners.isEmpty())
                              throw ApiError::biz(409, u"there is no friend on this island"_s);
                          // Neither side chats there again: the friend leaves; the deleter keeps a read-only
                          // archive, or leaves as well.
                          for (const QString& partner : partners)
                              s.spaces->leave(spaceNo, partner);
                          // The partners have left by this point. Because all steps run in one
                          // transaction, an error in any of them undoes the partners' leaving too.
                          if (keep)
                              s.spaces->archive(spaceNo, ctx.userNo);
                          else
                              s.spaces->leave(spaceNo, ctx.userNo);
                      });
                      // Success has no body.
                      return QJsonValue::Null;
                  });
}

void registerArchiveReads(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/friend/archive/{spaceNo}/messages"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              // The archived check comes before the read, so only the user's own archived islands
              // can be paged.
              const QString group = archivedGroup(s, ctx.param(0), ctx.userNo);
              return newestFirst(
                  s.im->page(group, ctx.userNo, std::nullopt, beforeSeqOf(ctx), limitOf(ctx, 30)));
          });
    r.add("GET", u"/api/friend/archive/{spaceNo}/messages/search"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const QString keyword = ctx.req.queryValue(u"keyword"_s).trimmed();
              // The length is checked after trimming, so a keyword of spaces only answers 400.
              if (keyword.isEmpty() || keyword.size() > 200)
                  throw ApiError::badRequest(u"keyword must be 1 to 200 characters"_s);
              const QString group = archivedGroup(s, ctx.param(0), ctx.userNo);
              return s.im->search(group, ctx.userNo, keyword, beforeSeqOf(ctx), limitOf(ctx, 20));
          });
    r.add("GET", u"/api/friend/archive/{spaceNo}/messages/around"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const auto around = queryInt(ctx.req.queryValue(u"aroundSeq"_s), u"aroundSeq"_s, 1,
                                           std::numeric_limits<qint64>::max());
              // Unlike `beforeSeq`, this parameter may not be left out.
              if (!around)
                  throw ApiError::badRequest(u"aroundSeq is required"_s);
              const QString group = archivedGroup(s, ctx.param(0), ctx.userNo);
              return s.im->around(group, ctx.userNo, *around, limitOf(ctx, 15));
          });
    r.add("POST", u"/api/friend/archive/{spaceNo}/remove"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              s.inTransaction([&] {
                  // Used only for its check: it throws 404 unless the island is archived for the
                  // user, and so stops the leave.
                  archivedGroup(s, ctx.param(0), ctx.userNo);
                  s.spaces->leave(ctx.param(0), ctx.userNo);
              });
              return QJsonValue::Null;
          });
}

} // namespace

void registerArchiveApi(Services& s) {
    registerFriendDelete(s);
    registerArchiveReads(s);
}

// Registers a test hook that stores per-user overrides in `Services::launchOverrides`.
void registerLaunchTestHooks(Services& s) {
    // Per-user launch switches: {userNo, settings: {islandGuardConfig: {enabled}, ...}} merged over
    // the defaults for that user's /api/launch.
    s.router->add("POST", u"/__test/launch-settings"_s, Access::Public,
                  [&s](RequestContext& ctx) -> QJsonValue {
                      // The peer check is the only gate, because the route is registered as
                      // public.
                      if (!ctx.req.peerIsLoopback)
                          throw ApiError::forbidden(u"test hooks answer loopback peers only"_s);
                      const QJsonObject body = ctx.body();
                      const QString userNo = reqString(body, u"userNo"_s, 64);
                      const QJsonObject settings = reqObject(body, u"settings"_s);
                      QJsonObject merged = s.launchOverrides.value(userNo);
                      // The merge is shallow: a new key replaces the stored object for that key
                      // whole. For example, stored {a:{x:1}} with new {a:{y:2}} becomes {a:{y:2}}.
                      // A non-object setting answers 400 before anything is stored.
                      for (auto it = settings.begin(); it != settings.end(); ++it) {
                          if (!it->isObject())
                              throw ApiError::badRequest(u"each setting must be an object"_s);
                          merged.insert(it.key(), it.value());
                      }
                      s.launchOverrides.insert(userNo, merged);
                      // The answer is the full merged override for the user.
                      return merged;
                  });
}

} // namespace kiwa::service

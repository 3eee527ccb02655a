/*
 * Opens one SQLite connection through QtSql, brings its schema up to the newest migration, and
 * then serves every statement from a cache of prepared queries keyed by the SQL text. select, one
 * and exec all go through prepared and bindAll, and turn driver failures into ApiError values: a
 * UNIQUE violation in exec becomes business code 409, and anything else becomes an internal
 * storage error. Transactions are counted by depth, so nested begin/commit pairs join the
 * outermost one. A nested rollback marks the whole transaction rollback-only, and callbacks queued
 * with afterCommit run only after the outermost commit succeeds.
 */
#include "database.h"

#include "common.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QStringList>

#include <stdexcept>

namespace kiwa::service {

namespace {

// Shared by every Database instance so that each one registers a distinct Qt connection name: the
// first is "kiwa-service-0", the next "kiwa-service-1", and so on.
QAtomicInt g_connectionCounter;

// The schema, one entry per migration, applied in order; PRAGMA user_version records how many ran.
// Never edit a released entry: add a new one.
const char* const kMigrations[] = {
    // 1: accounts, auth, spaces, IM, uploads, stickers.
    R"SQL(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  user_no TEXT PRIMARY KEY,
  login_key TEXT UNIQUE,
  kiwa_no TEXT NOT NULL UNIQUE,
  nickname TEXT,
  avatar TEXT,
  nickname_confirmed INTEGER NOT NULL DEFAULT 0,
  im_message_enabled INTEGER NOT NULL DEFAULT 1,
  friend_enabled INTEGER NOT NULL DEFAULT 1,
  desktop_mute_phone_enabled INTEGER NOT NULL DEFAULT 0,
  deactivated INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE otps (
  login_key TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  user_no TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX refresh_tokens_user ON refresh_tokens(user_no);
CREATE TABLE spaces (
  space_no TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  invite_code TEXT UNIQUE,
  group_conversation_id TEXT NOT NULL,
  agent_name TEXT NOT NULL,
  agent_avatar TEXT,
  reply_mode TEXT NOT NULL DEFAULT 'FREE',
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE space_members (
  space_no TEXT NOT NULL,
  person_no TEXT NOT NULL,
  user_no TEXT,
  nickname TEXT,
  avatar_id TEXT,
  claimed INTEGER NOT NULL DEFAULT 0,
  left_at INTEGER,
  position INTEGER NOT NULL,
  direct_ai_conversation_id TEXT,
  PRIMARY KEY (space_no, person_no)
);
CREATE INDEX space_members_user ON space_members(user_no);
CREATE TABLE conversations (
  conversation_id TEXT PRIMARY KEY,
  conversation_type TEXT NOT NULL,
  title TEXT,
  space_no TEXT,
  last_seq INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE participants (
  participant_id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  participant_type TEXT NOT NULL,
  user_no TEXT,
  role TEXT,
  display_name TEXT,
  person_no TEXT,
  avatar TEXT,
  read_seq INTEGER NOT NULL DEFAULT 0,
  cleared_before_seq INTEGER NOT NULL DEFAULT 0,
  left_at INTEGER
);
CREATE INDEX participants_conversation ON participants(conversation_id);
CREATE INDEX participants_user ON participants(user_no, conversation_id);
CREATE TABLE messages (
  message_id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  sender_participant_id TEXT,
  sender_endpoint_id TEXT,
  client_message_id TEXT,
  message_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  preview TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'NORMAL',
  received_at INTEGER NOT NULL,
  recalled_at INTEGER,
  quoted_message_id TEXT,
  UNIQUE (conversation_id, seq)
);
CREATE UNIQUE INDEX messages_client_id ON messages(conversation_id, sender_participant_id, client_message_id)
  WHERE client_message_id IS NOT NULL;
CREATE TABLE hidden_messages (
  participant_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY (participant_id, message_id)
);
CREATE TABLE endpoints (
  endpoint_id TEXT PRIMARY KEY,
  user_no TEXT NOT NULL,
  install_id TEXT NOT NULL,
  client_type TEXT,
  fingerprint TEXT,
  updated_at INTEGER NOT NULL,
  UNIQUE (user_no, install_id)
);
CREATE TABLE objects (
  object_key TEXT PRIMARY KEY,
  user_no TEXT,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE meme_sessions (
  session_id TEXT PRIMARY KEY,
  user_no TEXT NOT NULL,
  client_request_id TEXT NOT NULL,
  media_kind TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  duration_ms INTEGER,
  object_key TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  meme_id INTEGER,
  UNIQUE (user_no, client_request_id)
);
CREATE TABLE custom_memes (
  meme_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_no TEXT NOT NULL,
  filename TEXT NOT NULL,
  media_kind TEXT NOT NULL,
  media_type TEXT NOT NULL,
  object_key TEXT NOT NULL,
  duration_ms INTEGER,
  cache_key TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE device_reports (
  user_no TEXT NOT NULL,
  kind TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('custom_memes', 100000);
)SQL",
    // 2: islands kept after the friendship ended (archived for one member, read-only for them).
    R"SQL(
ALTER TABLE space_members ADD COLUMN archived_at INTEGER;
)SQL",
    // 3: the text a message search looks through (NULL until ImStore fills it in for older rows).
    R"SQL(
ALTER TABLE messages ADD COLUMN search_text TEXT;
)SQL",
    // 4: friend requests, share tokens, friend suggestions and whether a user wants them.
    R"SQL(
ALTER TABLE users ADD COLUMN friend_recommend_enabled INTEGER NOT NULL DEFAULT 1;
CREATE TABLE friend_requests (
  request_id INTEGER PRIMARY KEY AUTOINCREMENT,
  requester_no TEXT NOT NULL,
  addressee_no TEXT NOT NULL,
  channel TEXT NOT NULL,
  share TEXT,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  responded_at INTEGER,
  space_no TEXT,
  conversation_id TEXT,
  requester_dismissed INTEGER NOT NULL DEFAULT 0,
  addressee_dismissed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX friend_requests_addressee ON friend_requests(addressee_no, status);
CREATE INDEX friend_requests_pair ON friend_requests(requester_no, addressee_no, created_at);
CREATE INDEX friend_requests_pending ON friend_requests(status, expires_at);
CREATE TABLE friend_share_tokens (
  user_no TEXT PRIMARY KEY,
  token TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE friend_recommendations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_no TEXT NOT NULL,
  person_name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'RECOMMENDED',
  mention_count INTEGER NOT NULL,
  score REAL NOT NULL,
  message TEXT NOT NULL,
  source_names TEXT NOT NULL,
  last_mined_date TEXT NOT NULL
);
CREATE INDEX friend_recommendations_user ON friend_recommendations(user_no, id);
)SQL",
    // 5: feedback threads, each over an IM conversation of its own.
    R"SQL(
CREATE TABLE feedback_threads (
  thread_id TEXT PRIMARY KEY,
  user_no TEXT NOT NULL,
  conversation_id TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  category TEXT NOT NULL,
  content TEXT NOT NULL,
  app_version TEXT,
  device_info TEXT,
  close_reason TEXT,
  created_at INTEGER NOT NULL,
  closed_at INTEGER
);
CREATE INDEX feedback_threads_user ON feedback_threads(user_no, created_at);
)SQL",
    // 6: shells (wallets and their ledger), missions, recharge orders.
    R"SQL(
CREATE TABLE wallets (
  user_no TEXT PRIMARY KEY,
  balance INTEGER NOT NULL,
  debt INTEGER NOT NULL
);
CREATE TABLE wallet_ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_no TEXT NOT NULL,
  amount INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  ref_type TEXT NOT NULL,
  ref_id TEXT NOT NULL,
  mission_code TEXT,
  space_no TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (user_no, ref_type, ref_id)
);
CREATE TABLE mission_daily_senders (
  space_no TEXT NOT NULL,
  day TEXT NOT NULL,
  user_no TEXT NOT NULL,
  PRIMARY KEY (space_no, day, user_no)
);
CREATE TABLE mission_done (
  space_no TEXT NOT NULL,
  user_no TEXT NOT NULL,
  code TEXT NOT NULL,
  period_key TEXT NOT NULL,
  completed_at INTEGER NOT NULL,
  PRIMARY KEY (space_no, user_no, code, period_key)
);
CREATE TABLE recharge_orders (
  order_no TEXT PRIMARY KEY,
  user_no TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  channel TEXT NOT NULL,
  product_code TEXT NOT NULL,
  shells_granted INTEGER NOT NULL,
  first_charge INTEGER NOT NULL,
  amount_fen INTEGER NOT NULL,
  platform TEXT,
  payment_status TEXT NOT NULL,
  fulfillment_status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  paid_at INTEGER,
  UNIQUE (user_no, idempotency_key)
);
)SQL",
    // 7: the agent's tools: reminders, the suggestion switch, notebook pages and relationship readings.
    R"SQL(
CREATE TABLE reminders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  conversation_id TEXT NOT NULL,
  creator_no TEXT NOT NULL,
  status TEXT NOT NULL,
  title TEXT NOT NULL,
  schedule_type TEXT NOT NULL,
  time_of_day TEXT,
  days_of_week TEXT,
  run_at INTEGER,
  interval_minutes INTEGER,
  timezone TEXT,
  intensity TEXT NOT NULL,
  last_run_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX reminders_conversation ON reminders(conversation_id, id);
CREATE TABLE reminder_recommendation (
  conversation_id TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL
);
CREATE TABLE notebook_pages (
  conversation_id TEXT NOT NULL,
  path TEXT NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  version INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, path)
);
CREATE TABLE nbti_readings (
  space_no TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  screenshots TEXT NOT NULL
);
)SQL",
};

}  // namespace

Database::Database(const QString& path)
    : connectionName_(u"kiwa-service-%1"_s.arg(g_connectionCounter.fetchAndAddRelaxed(1))) {
    db_ = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName_);
    db_.setDatabaseName(path);
    if (!db_.open()) throw std::runtime_error("cannot open database: " + db_.lastError().text().toStdString());
    // SQLite keeps this setting per connection, so it is set each time a connection opens.
    exec(u"PRAGMA foreign_keys = ON"_s);
    // An in-memory database has no journal file to switch, so WAL and the relaxed sync level are
    // applied only to files.
    if (path != u":memory:"_s) {
        select(u"PRAGMA journal_mode = WAL"_s);
        exec(u"PRAGMA synchronous = NORMAL"_s);
    }
    migrate();
}

// The cached QSqlQuery objects and this QSqlDatabase handle still refer to the connection, so they
// are released before removeDatabase drops the named connection.
Database::~Database() {
    cache_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

int Database::schemaVersion() const {
    QSqlQuery q(db_);
    q.exec(u"PRAGMA user_version"_s);
    return q.next() ? q.value(0).toInt() : 0;
}

// Each pending entry runs in its own transaction together with its user_version bump, so a failure
// leaves the version at the last entry that fully applied. Example: have 3 and want 7 run entries
// 3 to 6 (migrations 4 to 7) and set user_version to 4, 5, 6 and then 7.
void Database::migrate() {
    const int have = schemaVersion();
    const int want = int(std::size(kMigrations));
    for (int v = have; v < want; ++v) {
        Transaction tx(*this);
        // The split is on every ';', so a migration may not contain a semicolon inside a literal
        // or a trigger body; the blank text after the final ';' is skipped below.
        const QStringList statements = QString::fromUtf8(kMigrations[v]).split(u';');
        for (const QString& s : statements) {
            if (s.trimmed().isEmpty()) continue;
            QSqlQuery q(db_);
            // The thrown runtime_error unwinds through tx, whose destructor rolls back this
            // migration's statements.
            if (!q.exec(s))
                throw std::runtime_error("migration " + std::to_string(v + 1) + " failed: " + q.lastError().text().toStdString());
        }
        QSqlQuery q(db_);
        q.exec(u"PRAGMA user_version = %1"_s.arg(v + 1));
        tx.commit();
    }
}

// The same SQL text always yields the same QSqlQuery object for the life of this Database, so
// callers bind, execute and finish it before the text is used again. A statement that fails to
// prepare is not cached and is prepared anew on its next use.
QSqlQuery& Database::prepared(const QString& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        auto q = std::make_unique<QSqlQuery>(db_);
        if (!q->prepare(sql)) {
            qWarning("kiwa-service: bad statement: %s", qPrintable(q->lastError().text()));
            throw ApiError::internal(u"storage error"_s);
        }
        it = cache_.emplace(sql, std::move(q)).first;
    }
    return *it->second;
}

namespace {
// The SQLite driver binds text as UTF-16, and SQLite takes a leading U+FEFF of UTF-16 text for a byte-order
// mark and drops it. One extra mark in front is dropped instead, so the text is stored as it came.
QVariant bindable(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    if (!text.startsWith(QChar(0xFEFF)))
        return value;
    return QVariant(QChar(0xFEFF) + text);
}

// Binds by position: binds[i] fills the i-th '?'. A cached query keeps earlier values, so every
// placeholder has to be supplied on each call.
void bindAll(QSqlQuery& q, const QVariantList& binds) {
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, bindable(binds[i]));
}
}  // namespace

// Every row is copied into a record, and finish() then releases the statement, so a cached query
// never keeps a read cursor open between calls.
std::vector<Row> Database::select(const QString& sql, const QVariantList& binds) {
    QSqlQuery& q = prepared(sql);
    bindAll(q, binds);
    if (!q.exec()) {
        qWarning("kiwa-service: query failed: %s", qPrintable(q.lastError().text()));
        throw ApiError::internal(u"storage error"_s);
    }
    std::vector<Row> rows;
    while (q.next()) rows.push_back(q.record());
    q.finish();
    return rows;
}

// Runs the full select and keeps only the first row, so every matching row is still read.
std::optional<Row> Database::one(const QString& sql, const QVariantList& binds) {
    auto rows = select(sql, binds);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// A UNIQUE violation is recognised by the driver's error text and answered as a 409 conflict,
// which callers can treat as a duplicate. The query is finished before either error is thrown.
int Database::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery& q = prepared(sql);
    bindAll(q, binds);
    if (!q.exec()) {
        const QString err = q.lastError().text();
        q.finish();
        if (err.contains(u"UNIQUE constraint"_s)) throw ApiError::biz(409, u"conflict"_s);
        qWarning("kiwa-service: statement failed: %s", qPrintable(err));
        throw ApiError::internal(u"storage error"_s);
    }
    // Both values are read before finish(). lastInsertId_ is overwritten by every exec, including
    // statements that insert nothing.
    const int n = q.numRowsAffected();
    lastInsertId_ = q.lastInsertId().toLongLong();
    q.finish();
    return n;
}

// one() fills the statement cache, so this const reader casts the const away. A missing key gives
// a null QString.
QString Database::meta(const QString& key) const {
    auto* self = const_cast<Database*>(this);
    auto row = self->one(u"SELECT value FROM meta WHERE key = ?"_s, {key});
    return row ? row->value(0).toString() : QString();
}

// Upsert: inserts the key, or replaces the value of an existing one.
void Database::setMeta(const QString& key, const QString& value) {
    exec(u"INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s,
         {key, value});
}

// Only the outermost begin opens the SQL transaction, and it also resets the rollback-only flag
// and the pending callbacks.
void Database::begin() {
    if (depth_++ == 0) {
        rollbackOnly_ = false;
        afterCommit_.clear();
        if (!db_.transaction()) throw ApiError::internal(u"storage error"_s);
    }
}

// Outside a transaction this does nothing, and an inner commit only decreases the depth. Example:
// begin (depth 1), begin (2), rollback (1, rollback-only), commit (0) rolls the work back and
// throws a storage error.
void Database::commit() {
    if (depth_ <= 0) return;
    if (--depth_ > 0) return;
    if (rollbackOnly_ || !db_.commit()) {
        db_.rollback();
        afterCommit_.clear();
        throw ApiError::internal(u"storage error"_s);
    }
    // The actions are moved out before they run, so a callback that starts a new transaction (and
    // begin clears the list) or queues more work does not change the vector being iterated.
    auto actions = std::move(afterCommit_);
    afterCommit_.clear();
    for (auto& fn : actions) fn();
}

// An inner rollback cannot undo only its own part, so it marks the whole transaction for rollback
// at the outermost commit.
void Database::rollback() {
    if (depth_ <= 0) return;
    if (--depth_ > 0) {
        rollbackOnly_ = true;
        return;
    }
    db_.rollback();
    afterCommit_.clear();
}

// Outside a transaction fn runs at once; inside one it waits for the outermost commit and is
// discarded on rollback.
void Database::afterCommit(std::function<void()> fn) {
    if (depth_ > 0)
        afterCommit_.push_back(std::move(fn));
    else
        fn();
}

}  // namespace kiwa::service

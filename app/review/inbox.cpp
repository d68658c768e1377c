/*
 * Stores and reads reviewer comments in SQLite, with one short-lived connection per operation.
 * Inbox::open finds the path, prepares the folder and runs the schema; the operations then connect
 * by the stored path, prepare one statement, bind, step and read. A review is identified by its
 * repository text and the compact JSON of its source, which review_sessions maps to sessions and
 * inbox_messages joins by session. Columns are read strictly by stored type, so a damaged row
 * becomes an error and not a converted value.
 */
#include "app/review/inbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/platform/folders.h"
#include "core/platform/utf8.h"

namespace tavro::review {
namespace fs = std::filesystem;

// sqlite3_close_v2 accepts null, and with a statement still open it puts off the real close until
// that statement is finalized.
void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool bind_text(sqlite3_stmt* s, int index, std::string_view text) {
  // SQLITE_TRANSIENT: sqlite keeps its own copy.
  return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

namespace {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Each statement can run again on a finished database without touching its rows, which the retry
// in run_schema and repeated opens depend on.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS review_sessions ("
    " session_id TEXT PRIMARY KEY,"
    " repo TEXT NOT NULL,"
    " source_json TEXT NOT NULL,"
    " updated_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE TABLE IF NOT EXISTS inbox_messages ("
    " message_id TEXT PRIMARY KEY,"
    " session_id TEXT NOT NULL,"
    " repo TEXT NOT NULL,"
    " file TEXT NOT NULL,"
    " hunk TEXT,"
    " selection TEXT,"
    " body TEXT NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'queued',"
    " reply_status TEXT,"
    " reply_detail TEXT,"
    " created_at INTEGER NOT NULL DEFAULT (unixepoch()),"
    " updated_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE INDEX IF NOT EXISTS inbox_messages_session_state"
    " ON inbox_messages(session_id, state, created_at);";

// The conflict clause covers message_id alone, so other constraint failures still come back as
// errors. The columns not named here take their defaults: state 'queued', no reply, and both times
// set to now.
constexpr const char* kInsert =
    "INSERT INTO inbox_messages (message_id, session_id, repo, file, hunk, selection, body)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(message_id) DO NOTHING";

// source_json is compared as text, so the stored value must be exactly what compact_json gives for
// the same source; other spacing or key order would not match.
constexpr const char* kOwner =
    "SELECT session_id FROM review_sessions WHERE repo=?1 AND source_json=?2"
    " ORDER BY updated_at DESC LIMIT 1";

// The column order is a contract with read_inbox_row, which reads by index 0 to 8; change both
// together. IN gives a message once however many sessions match, and the outer repo test drops
// messages that a matching session holds for another repository.
constexpr const char* kList =
    "SELECT message_id, file, hunk, selection, body, reply_status, reply_detail, created_at,"
    " updated_at FROM inbox_messages WHERE repo=?1 AND session_id IN ( SELECT session_id FROM"
    " review_sessions WHERE repo=?1 AND source_json=?2 ) ORDER BY created_at, message_id";

std::string errmsg(sqlite3* db) { return sqlite3_errmsg(db); }

bool is_uri(const std::string& path) { return path.rfind("file:", 0) == 0; }

// Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY.
bool is_busy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The error text is copied at once, because SQLite's message buffer can change with the next call
// on the connection.
Result<Statement> prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return fail(errmsg(db));
  return Statement(raw);
}

bool bind_nullable_text(sqlite3_stmt* s, int index, const std::optional<std::string>& text) {
  if (!text) return sqlite3_bind_null(s, index) == SQLITE_OK;
  return bind_text(s, index, std::string_view(*text));
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

std::string column_type_error(sqlite3_stmt* s, int col) {
  return std::string("Invalid column type ") + type_name(sqlite3_column_type(s, col)) +
         " at index: " + std::to_string(col) + ", name: " + sqlite3_column_name(s, col);
}

// A null gives an empty optional if nullable, else a type error. A blob or number is refused even
// where SQLite could convert it.
Result<std::optional<std::string>> column_text(sqlite3_stmt* s, int col, bool nullable) {
  // The type has to be read before sqlite3_column_text, which may convert the value and leave the
  // reported type undefined.
  int type = sqlite3_column_type(s, col);
  if (type == SQLITE_NULL && nullable) return std::optional<std::string>{};
  if (type != SQLITE_TEXT) return fail(column_type_error(s, col));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  // The byte count is asked for after the text pointer, so it counts the UTF-8 form, and it keeps
  // bytes after an embedded NUL.
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
  if (!utf8::valid(text)) {
    return fail("invalid UTF-8 at index: " + std::to_string(col) +
                ", name: " + sqlite3_column_name(s, col));
  }
  return std::optional<std::string>(std::move(text));
}

Result<std::string> required_text(sqlite3_stmt* s, int col) {
  auto r = column_text(s, col, false);
  if (!r) return fail(r.error());
  // The inner optional holds a value here, since column_text with nullable false gives either a
  // text or an error.
  return std::move(**r);
}

// INTEGER affinity turns a stored '12' into a number but leaves 'yesterday' as text, which is the
// kind of value refused here.
Result<std::int64_t> column_int(sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return fail(column_type_error(s, col));
  return static_cast<std::int64_t>(sqlite3_column_int64(s, col));
}

// One result row of the listing, in the SELECT's column order.
Result<InboxMessage> read_inbox_row(sqlite3_stmt* s) {
  InboxMessage m;
  auto message_id = required_text(s, 0);
  if (!message_id) return fail(message_id.error());
  m.message_id = std::move(*message_id);
  auto file = required_text(s, 1);
  if (!file) return fail(file.error());
  m.file = std::move(*file);
  auto hunk = column_text(s, 2, true);
  if (!hunk) return fail(hunk.error());
  m.hunk = std::move(*hunk);
  auto selection = column_text(s, 3, true);
  if (!selection) return fail(selection.error());
  m.selection = std::move(*selection);
  auto body = required_text(s, 4);
  if (!body) return fail(body.error());
  m.body = std::move(*body);
  auto status = column_text(s, 5, true);
  if (!status) return fail(status.error());
  m.reply_status = std::move(*status);
  auto detail = column_text(s, 6, true);
  if (!detail) return fail(detail.error());
  m.reply_detail = std::move(*detail);
  auto created = column_int(s, 7);
  if (!created) return fail(created.error());
  m.created_at = *created;
  auto updated = column_int(s, 8);
  if (!updated) return fail(updated.error());
  m.updated_at = *updated;
  return m;
}

// The file is made private before SQLite creates it with its default mode;
// its -wal and -shm companions take the same mode.
void precreate_private(const std::string& path) {
  if (is_uri(path)) return;
  // O_EXCL leaves an existing file and its mode alone, and O_NOFOLLOW does not go through a link.
  // A failure is ignored, as the SQLite open that follows reports a path it cannot use.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Creating a new inbox can race another process: the switch to WAL does not
// wait on the busy handler. Retry the whole (idempotent) batch for a while.
Status<> run_schema(sqlite3* db) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(5000);
  for (;;) {
    int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return Ok{};
    // Tested after the attempt, so the batch runs at least once and errors other than busy or
    // locked end it immediately. A statement in the batch may also wait on the connection's busy
    // timeout, so the total can go past the deadline.
    if (!is_busy(rc) || clock::now() >= deadline) return fail(errmsg(db));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

namespace {
struct Location {
  std::string path;
  bool from_env = false;
};

Location locate() {
  const char* env = std::getenv("TAVRO_INBOX_PATH");
  // An empty variable counts as unset. from_env is kept because open() applies the strict folder
  // check to the default location and not to a path given by the user.
  if (env && env[0] != '\0') return {env, true};
  return {(folders::data_folder() / "inbox.sqlite").string(), false};
}
}  // namespace

std::string Inbox::default_path() { return locate().path; }

Result<Connection> Inbox::connect(const std::string& path) {
  // c_str() would end at the NUL, and SQLite would open a file with a shorter name than the one
  // asked for.
  if (path.find('\0') != std::string::npos) {
    return fail(std::string("open inbox database: path contains a NUL character"));
  }
  if (!utf8::valid(path)) return fail(std::string("open inbox database: path is not valid UTF-8"));
  precreate_private(path);
  sqlite3* raw = nullptr;
  // NOMUTEX leaves out SQLite's per-connection lock, so a connection must not be used by two
  // threads at once; the methods here keep theirs local.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Taken over before rc is looked at: a failed open usually still returns a handle, which holds
  // the message and must be closed. It is null when SQLite could not allocate one, hence the
  // errstr fallback.
  Connection db(raw);
  if (rc != SQLITE_OK) {
    return fail("open inbox database: " + (db ? errmsg(db.get()) : std::string(sqlite3_errstr(rc))));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

Result<Inbox> Inbox::open() {
  auto [path, from_env] = locate();
  if (!is_uri(path)) {
    fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent and a root path is its own parent; neither needs a
    // folder made.
    if (!parent.empty() && parent != fs::path(path)) {
      // The shared temporary folder stands in for home: a data folder placed
      // there by someone else (or a link to one) is not ours to use.
      bool strict = !from_env && folders::home().is_temp_fallback;
      auto made = folders::ensure_private_dir(parent, strict);
      if (!made) return fail("create inbox directory: " + made.error());
    }
  }
  auto db = connect(path);
  if (!db) return fail(db.error());
  auto schema = run_schema(db->get());
  if (!schema) return fail("initialize inbox database: " + schema.error());
  return Inbox(std::move(path));
}

Status<> Inbox::enqueue_comment(const QueuedComment& c) const {
  // Checked before connecting, since connect would create a missing file.
  if (!c.session_id) return fail(std::string("cannot enqueue an untargeted reviewer comment"));
  auto db = connect(path_);
  if (!db) return fail(db.error());
  // Declared after db, so the statement is finalized before its connection closes; the lookup and
  // the listing keep the same order.
  auto stmt = prepare(db->get(), kInsert);
  if (!stmt) return fail("enqueue reviewer comment: " + stmt.error());
  sqlite3_stmt* s = stmt->get();
  bool bound = bind_text(s, 1, c.message_id) && bind_text(s, 2, *c.session_id) &&
               bind_text(s, 3, c.repo) && bind_text(s, 4, c.file) && bind_nullable_text(s, 5, c.hunk) &&
               bind_nullable_text(s, 6, c.selection) && bind_text(s, 7, c.body);
  if (!bound || sqlite3_step(s) != SQLITE_DONE) {
    return fail("enqueue reviewer comment: " + errmsg(db->get()));
  }
  return Ok{};
}

Result<std::optional<std::string>> Inbox::review_owner(const std::string& repo,
                                                       const DiffSource& source) const {
  std::string source_json = compact_json(source);
  auto db = connect(path_);
  if (!db) return fail(db.error());
  const std::string prefix = "look up review owner: ";
  auto stmt = prepare(db->get(), kOwner);
  if (!stmt) return fail(prefix + stmt.error());
  sqlite3_stmt* s = stmt->get();
  if (!bind_text(s, 1, repo) || !bind_text(s, 2, source_json)) {
    return fail(prefix + errmsg(db->get()));
  }
  int rc = sqlite3_step(s);
  // No row is a normal answer, an empty optional, and not an error. One step is enough because the
  // query has LIMIT 1.
  if (rc == SQLITE_DONE) return std::optional<std::string>{};
  if (rc != SQLITE_ROW) return fail(prefix + errmsg(db->get()));
  auto owner = column_text(s, 0, false);
  if (!owner) return fail(prefix + owner.error());
  return std::move(*owner);
}

Result<std::vector<InboxMessage>> Inbox::list_comments(const std::string& repo,
                                                       const DiffSource& source) const {
  std::string source_json = compact_json(source);
  auto db = connect(path_);
  if (!db) return fail(db.error());
  auto stmt = prepare(db->get(), kList);
  if (!stmt) return fail("read inbox comments: " + stmt.error());
  sqlite3_stmt* s = stmt->get();
  if (!bind_text(s, 1, repo) || !bind_text(s, 2, source_json)) {
    return fail("read inbox comments: " + errmsg(db->get()));
  }
  std::vector<InboxMessage> out;
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return fail("read inbox comment row: " + errmsg(db->get()));
    auto row = read_inbox_row(s);
    // One unreadable row fails the call and discards the rows gathered so far, so a caller does
    // not get a partial list.
    if (!row) return fail("read inbox comment row: " + row.error());
    out.push_back(std::move(*row));
  }
}

Result<std::vector<InboxMessage>> load_review_comments(const std::string& repo,
                                                       const DiffSource& source) {
  auto inbox = Inbox::open();
  if (!inbox) return fail(inbox.error());
  return inbox->list_comments(repo, source);
}

}  // namespace tavro::review

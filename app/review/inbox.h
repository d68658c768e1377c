#pragma once
// The review inbox: a SQLite file holding reviewer comments for agent sessions
// and the sessions that own a review. The handle keeps only the path; every
// operation opens its own connection and closes it before returning, so one
// Inbox may be shared between threads without a lock.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchange/records.h"
#include "core/platform/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavro::review {

struct SqliteCloser {
  void operator()(sqlite3* db) const;
};
// One open connection; closed when it goes out of scope.
using Connection = std::unique_ptr<sqlite3, SqliteCloser>;

// Binds text of any length, with a 64-bit byte count: a text SQLite cannot
// hold is refused ("string or blob too big"), never cut short.
bool bind_text(sqlite3_stmt* s, int index, std::string_view text);

class Inbox {
 public:
  // TAVRO_INBOX_PATH when set and not empty, else <home>/.tavro/inbox.sqlite.
  static std::string default_path();

  // Computes the path, makes its folder, creates the schema (idempotent) and
  // returns the handle. Errors: "create inbox directory: …",
  // "open inbox database: …", "initialize inbox database: …".
  static Result<Inbox> open();

  // Read-write, created when missing, URI names accepted, busy timeout 5000 ms.
  // Error: "open inbox database: …".
  static Result<Connection> connect(const std::string& path);

  const std::string& path() const { return path_; }

  // Stores the comment under its session; an already stored message id is
  // left unchanged and still succeeds.
  Status<> enqueue_comment(const QueuedComment& comment) const;

  // The session of the most recently updated review_sessions row for this
  // repository text and source, none when there is none.
  Result<std::optional<std::string>> review_owner(const std::string& repo,
                                                  const DiffSource& source) const;

  // Every stored comment of this repository whose session is registered for
  // this review, by creation time then message id.
  Result<std::vector<InboxMessage>> list_comments(const std::string& repo,
                                                  const DiffSource& source) const;

 private:
  explicit Inbox(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Body of list_review_comments: open (so the folder and schema are remade when
// missing), then list.
Result<std::vector<InboxMessage>> load_review_comments(const std::string& repo,
                                                       const DiffSource& source);

}  // namespace tavro::review

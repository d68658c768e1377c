// Inbox speed on a large inbox: enqueue throughput (one connection per
// comment, as the command does) and the time to list one review's comments.
// Usage: bench_review FOLDER [TOTAL] [REVIEW_COMMENTS] [ENQUEUES]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/review/inbox.h"

namespace fs = std::filesystem;
using namespace tavro::review;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// SQLite allocates the message in `err`, so the failure path has to free it after printing. It can
// still be null, hence the "?".
bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
  sqlite3_free(err);
  return false;
}

// Fills the inbox in one transaction: `review` comments belong to the
// measured review, the rest to 99 other sessions (other repositories and
// sources of the same repository).
bool prefill(const std::string& path, int total, int review) {
  // The inserts below need the `review_sessions` and `inbox_messages` tables, which nothing here
  // creates, so the inbox must have been opened once before this runs.
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  // Without the explicit transaction each insert would commit by itself, and filling 100,000 rows
  // would take far longer.
  bool ok = exec(db, "BEGIN");
  sqlite3_stmt* session = nullptr;
  sqlite3_stmt* message = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO review_sessions VALUES (?1, ?2, ?3, ?4)", -1, &session, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO inbox_messages (message_id, session_id, repo, file, hunk, body, "
                     "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
                     -1, &message, nullptr);
  // Sessions 1 to 99 share ten repositories by their last digit: session 13 belongs to
  // /work/other-3/. Only session 0 gets /work/bench/, the repository that is listed later.
  auto repo_of = [](int s) { return s == 0 ? std::string("/work/bench/") : "/work/other-" + std::to_string(s % 10) + "/"; };
  // Session 0 and the odd sessions comment on the working tree, the other even ones on a commit of
  // their own, such as "c12" for session 12.
  auto source_of = [](int s) {
    return s == 0 || s % 2 ? compact_json({DiffSource::WorkingTree{}})
                           : compact_json({DiffSource::Commit{"c" + std::to_string(s)}});
  };
  for (int s = 0; s < 100 && ok; ++s) {
    std::string id = "session-" + std::to_string(s), repo = repo_of(s), src = source_of(s);
    // SQLITE_TRANSIENT makes SQLite copy the text. These strings die at the end of each pass while
    // the statement keeps its bindings.
    sqlite3_bind_text(session, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(session, 2, repo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(session, 3, src.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(session, 4, 1700000000 + s);
    ok = sqlite3_step(session) == SQLITE_DONE;
    // A stepped statement must be reset before it can be bound again for the next row.
    sqlite3_reset(session);
  }
  const std::string body(200, 'x');
  for (int i = 0; i < total && ok; ++i) {
    // The first `review` messages go to session 0 and the rest rotate over sessions 1 to 99. With
    // `review` at 1000, message 1000 gives 1000 % 99 = 10 and lands in session 11.
    int s = i < review ? 0 : 1 + i % 99;
    std::string id = "msg-" + std::to_string(i), sid = "session-" + std::to_string(s);
    std::string repo = repo_of(s), file = "src/file" + std::to_string(i % 300) + ".cpp";
    sqlite3_bind_text(message, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 2, sid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 3, repo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 4, file.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 5, "@@ -10,7 +10,9 @@", -1, SQLITE_STATIC);
    // `body` outlives the loop and never changes, so SQLite may read it in place without a copy
    // for every row.
    sqlite3_bind_text(message, 6, body.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(message, 7, 1700000000 + i);
    ok = sqlite3_step(message) == SQLITE_DONE;
    sqlite3_reset(message);
  }
  // Both statements are finalized before the close, because sqlite3_close refuses a connection
  // that still has open statements. If an insert failed, COMMIT is skipped and closing rolls the
  // whole fill back.
  sqlite3_finalize(session);
  sqlite3_finalize(message);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// Sorts its own copy, so the caller's samples keep their order. `v` must not be empty; an even
// count yields the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [TOTAL] [REVIEW_COMMENTS] [ENQUEUES]\n", argv[0]);
    return 64;
  }
  fs::path dir = argv[1];
  int total = argc > 2 ? std::atoi(argv[2]) : 100000;
  int review = argc > 3 ? std::atoi(argv[3]) : 1000;
  int enqueues = argc > 4 ? std::atoi(argv[4]) : 5000;
  std::string path = (dir / "inbox.sqlite").string();
  ::setenv("TAVRO_INBOX_PATH", path.c_str(), 1);

  // Opened before the fill, which relies on the tables being there already.
  auto inbox = Inbox::open();
  if (!inbox) {
    std::fprintf(stderr, "%s\n", inbox.error().c_str());
    return 1;
  }
  auto t = Clock::now();
  if (!prefill(path, total, review)) return 1;
  std::printf("prefill: %d messages in %.0f ms\n", total, ms_since(t));

  // Enqueue into the full inbox, each comment on its own connection.
  t = Clock::now();
  for (int i = 0; i < enqueues; ++i) {
    // Session and repository follow the same numbering as the prefill: comment 12 goes to
    // session-13 in /work/other-3/. Session 0 is never chosen, so the measured review keeps its
    // size.
    QueuedComment c{"new-" + std::to_string(i), "session-" + std::to_string(1 + i % 99),
                    "/work/other-" + std::to_string((1 + i % 99) % 10) + "/", "src/new.cpp",
                    "@@ -1,3 +1,4 @@", std::nullopt, std::string(200, 'y')};
    auto stored = inbox->enqueue_comment(c);
    if (!stored) {
      std::fprintf(stderr, "%s\n", stored.error().c_str());
      return 1;
    }
  }
  double enqueue_ms = ms_since(t);
  std::printf("enqueue: %d comments into an inbox of %d in %.0f ms: %.0f messages/s (%.3f ms each)\n",
              enqueues, total, enqueue_ms, enqueues * 1000.0 / enqueue_ms, enqueue_ms / enqueues);

  // Listing one review's comments: the query alone, and the whole command
  // (which opens the inbox and checks the schema first).
  const DiffSource working{DiffSource::WorkingTree{}};
  std::vector<double> list_ms, command_ms;
  std::size_t listed = 0;
  // An odd number of rounds gives the median a true middle sample, the eleventh of 21 once sorted.
  for (int round = 0; round < 21; ++round) {
    t = Clock::now();
    auto list = inbox->list_comments("/work/bench/", working);
    list_ms.push_back(ms_since(t));
    if (!list) {
      std::fprintf(stderr, "%s\n", list.error().c_str());
      return 1;
    }
    listed = list->size();
    t = Clock::now();
    auto command = load_review_comments("/work/bench/", working);
    command_ms.push_back(ms_since(t));
    if (!command) return 1;
  }
  std::printf("list one review: %zu comments of %d: median %.2f ms (list_review_comments with open: %.2f ms)\n",
              listed, total + enqueues, median(list_ms), median(command_ms));
  // The exit status also checks the result: a listing that lost comments or picked up those of
  // other sessions fails the run, however fast it was.
  return listed == static_cast<std::size_t>(review) ? 0 : 1;
}

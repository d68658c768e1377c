/*
 * Tests the inbox against real SQLite files in temporary folders: where the file goes and with
 * which modes, which folders are refused, what is stored and listed, and how creation behaves
 * under contention. The environment variables choose the location, so a test sets them before it
 * calls Inbox::open. Rows that the class would not write itself are put in with plain SQL, and
 * expected values are often read back the same way. The last tests use a second connection, a
 * thread and a group of processes to contend for a new file.
 */
#include "app/review/inbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "app/review/test_support.h"
#include "core/platform/process.h"

namespace tavro::review {
namespace {

namespace process = tavro::process;

using testing::EnvGuard;
using testing::exec_sql;
using testing::query_text;
using testing::TempDir;
namespace fs = std::filesystem;

const DiffSource kWorking{DiffSource::WorkingTree{}};
const DiffSource kRange{DiffSource::Range{"main", "topic"}};

// lstat looks at the entry itself, so a link would show its own mode and not its target's. The
// mask keeps the nine permission bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The file, hunk and selection values are repeated in the expected rows further down; change them
// together.
QueuedComment comment(std::string id, std::string session, std::string body = "body") {
  return {std::move(id), std::move(session), "/repo/", "src/a.cpp", "@@ -1 +1 @@", "sel",
          std::move(body)};
}

class InboxTest : public ::testing::Test {
 protected:
  // The variable has to be set before open, which reads it to find the path.
  void SetUp() override {
    EnvGuard::set("TAVRO_INBOX_PATH", db_.string());
    auto opened = Inbox::open();
    ASSERT_TRUE(opened) << opened.error();
    inbox_.emplace(std::move(*opened));
  }

  void add_session(const std::string& id, const std::string& repo, const DiffSource& src,
                   long updated_at) {
    testing::add_session(db_, id, repo, src, updated_at);
  }
  // Leaves out hunk and selection, so they are null, and sets both times to created_at for a
  // predictable order. The values are pasted into the SQL, so they must not contain quotes.
  void add_message(const std::string& id, const std::string& session, const std::string& repo,
                   long created_at) {
    exec_sql(db_, "INSERT INTO inbox_messages (message_id, session_id, repo, file, body, "
                  "created_at, updated_at) VALUES ('" + id + "','" + session + "','" + repo +
                      "','f','b'," + std::to_string(created_at) + "," +
                      std::to_string(created_at) + ")");
  }
  // A failed listing is recorded as a test failure and gives an empty list.
  std::vector<std::string> listed_ids(const std::string& repo, const DiffSource& src) {
    auto list = inbox_->list_comments(repo, src);
    EXPECT_TRUE(list) << list.error();
    std::vector<std::string> ids;
    if (list) for (const auto& m : *list) ids.push_back(m.message_id);
    return ids;
  }

  EnvGuard env_;
  TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  fs::path db_ = dir_ / "inbox.sqlite";
  // Optional because an Inbox comes from open() and cannot be default-constructed when the fixture
  // is made.
  std::optional<Inbox> inbox_;
};

TEST(InboxLocation, FollowsTheHomeRules) {
  EnvGuard env;
  TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "profile");
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "cwd");
  // The relative paths in the table are resolved against this folder.
  fs::current_path(dir / "cwd");
  EnvGuard::set("TMPDIR", (dir / "tmp").string());

  struct Case {
    std::optional<std::string> inbox_env, home, profile;
    fs::path want;  // relative ones count from cwd
  };
  // In order: an empty inbox variable counts as unset; USERPROFILE stands in for a missing HOME;
  // an empty HOME still wins over USERPROFILE and gives a relative path; with neither, TMPDIR is
  // used; a set inbox variable beats HOME, with its folders made on the way; and a bare name lands
  // in the working folder.
  const Case cases[] = {
      {"", (dir / "home").string(), std::nullopt, dir / "home/.tavro/inbox.sqlite"},
      {std::nullopt, std::nullopt, (dir / "profile").string(), dir / "profile/.tavro/inbox.sqlite"},
      {std::nullopt, "", (dir / "profile").string(), ".tavro/inbox.sqlite"},
      {std::nullopt, std::nullopt, std::nullopt, dir / "tmp/.tavro/inbox.sqlite"},
      {(dir / "elsewhere/deep/my.db").string(), (dir / "home").string(), std::nullopt,
       dir / "elsewhere/deep/my.db"},
      {"bare.sqlite", (dir / "home").string(), std::nullopt, "bare.sqlite"},
  };
  for (const auto& c : cases) {
    // Keeps unset and empty apart, since the two lead to different folders for HOME.
    auto apply = [](const char* name, const std::optional<std::string>& v) {
      v ? EnvGuard::set(name, *v) : EnvGuard::unset(name);
    };
    apply("TAVRO_INBOX_PATH", c.inbox_env);
    apply("HOME", c.home);
    apply("USERPROFILE", c.profile);
    EXPECT_EQ(Inbox::default_path(), c.want.string());
    auto inbox = Inbox::open();
    ASSERT_TRUE(inbox) << inbox.error();
    EXPECT_EQ(inbox->path(), c.want.string());
    fs::path file = c.want.is_absolute() ? c.want : dir / "cwd" / c.want;
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(mode_of(file), 0600u) << file;
    // Folders made by open get 0700. The bare name's folder is cwd, which the test made itself:
    // 0777 less the usual umask 022 is 0755, and open leaves that alone.
    EXPECT_EQ(mode_of(file.parent_path()), c.want.has_parent_path() ? 0700u : 0755u) << file;
    EXPECT_EQ(query_text(file, "PRAGMA journal_mode"), "wal");
  }
  // A bare file name needs no folder: nothing was made in cwd but the file.
  EXPECT_FALSE(fs::exists(dir / "cwd/.tavro/bare.sqlite"));
}

TEST(InboxLocation, UriPathSkipsFolderCreation) {
  EnvGuard env;
  TempDir dir;
  EnvGuard::set("TAVRO_INBOX_PATH", "file:" + (dir / "missing/inbox.sqlite").string());
  auto missing = Inbox::open();
  ASSERT_FALSE(missing);
  // The message is SQLite's own, which shows that the folder step was passed over and the open
  // itself failed.
  EXPECT_EQ(missing.error(), "open inbox database: unable to open database file");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // The part after the question mark must be read as a URI parameter; taken as a plain name it
  // would become part of the file name, and the check below would fail.
  EnvGuard::set("TAVRO_INBOX_PATH", "file:" + (dir / "inbox.sqlite").string() + "?cache=private");
  auto ok = Inbox::open();
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_TRUE(fs::exists(dir / "inbox.sqlite"));
}

// No home folder: the data folder lives in a temporary folder of the test's.
class SharedTempFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvGuard::unset("TAVRO_INBOX_PATH");
    EnvGuard::unset("HOME");
    EnvGuard::unset("USERPROFILE");
    // With both home variables gone the data folder falls back to this one, which turns on the
    // strict check in Inbox::open.
    EnvGuard::set("TMPDIR", dir.path().string());
  }
  EnvGuard env;
  TempDir dir;
};

TEST_F(SharedTempFallback, DataFolderMustBeOurs) {
  fs::create_directories(dir / "target");
  // The link points to a folder that exists and could be written to, so the refusal is due to the
  // link itself.
  fs::create_directory_symlink(dir / "target", dir / ".tavro");
  auto linked = Inbox::open();
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "create inbox directory: refusing symbolic link " + (dir / ".tavro").string());
  EXPECT_FALSE(fs::exists(dir / "target/inbox.sqlite"));

  // Under a real home folder a linked data folder is the user's own choice.
  fs::remove(dir / ".tavro");
  fs::create_directories(dir / "home");
  fs::create_directory_symlink(dir / "target", dir / "home/.tavro");
  // HOME is now set, so the location is no longer the temporary fallback and the same kind of link
  // is followed.
  EnvGuard::set("HOME", (dir / "home").string());
  auto home_link = Inbox::open();
  ASSERT_TRUE(home_link) << home_link.error();
  EXPECT_TRUE(fs::exists(dir / "target/inbox.sqlite"));
}

TEST_F(SharedTempFallback, DataFolderOfAnotherUserIsRefused) {
  fs::create_directory(dir / ".tavro");
  // Giving a folder away takes the right to; the one we would give it to must
  // not be ourselves.
  if (::geteuid() == testing::kNobody ||
      ::chown((dir / ".tavro").c_str(), testing::kNobody, testing::kNobody) != 0)
    GTEST_SKIP() << "cannot give a folder to another user here";
  auto foreign = Inbox::open();
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "create inbox directory: " + (dir / ".tavro").string() +
                                 " belongs to another user");
  // The refusal has to come before the file is created, not after.
  EXPECT_FALSE(fs::exists(dir / ".tavro/inbox.sqlite"));
}

// Anyone who may write to the data folder may swap the inbox file for a
// link: group- or world-writable is refused there, as another user's is.
TEST_F(SharedTempFallback, DataFolderOthersMayWriteToIsRefused) {
  fs::create_directory(dir / ".tavro");
  // Each mode has a write bit for group or others: 0770 & 022 is 020, 0702 & 022 is 002, and 0777
  // has both.
  for (mode_t mode : {0777, 0770, 0702}) {
    // chmod sets the exact mode, whereas a mode given at creation would be trimmed by the umask.
    ASSERT_EQ(::chmod((dir / ".tavro").c_str(), mode), 0);
    auto open = Inbox::open();
    ASSERT_FALSE(open) << std::oct << mode;
    EXPECT_EQ(open.error(), "create inbox directory: " + (dir / ".tavro").string() + " is writable by other users");
    EXPECT_FALSE(fs::exists(dir / ".tavro/inbox.sqlite"));
  }
  // Others may read and enter it: that does not let them swap anything.
  ASSERT_EQ(::chmod((dir / ".tavro").c_str(), 0755), 0);
  auto readable = Inbox::open();
  ASSERT_TRUE(readable) << readable.error();
}

TEST(InboxLocation, FolderThatCannotBeMadeIsReported) {
  EnvGuard env;
  TempDir dir;
  // A regular file where a parent folder is needed makes folder creation fail with "Not a
  // directory".
  std::ofstream(dir / "plainfile") << "x";
  EnvGuard::set("TAVRO_INBOX_PATH", (dir / "plainfile/sub/inbox.sqlite").string());
  auto r = Inbox::open();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "create inbox directory: Not a directory");
}

TEST_F(InboxTest, SchemaIsIdempotentAndRecreatedWhenRemoved) {
  ASSERT_TRUE(inbox_->enqueue_comment(comment("m1", "s1")));
  auto again = Inbox::open();
  // The second open runs the schema again over a stored row, and the count of 1 shows that the row
  // survived.
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(query_text(db_, "SELECT count(*) FROM inbox_messages"), "1");
  EXPECT_EQ(query_text(db_, "SELECT count(*) FROM sqlite_schema"), "5");  // 2 tables, 2 pk, 1 index

  // The listing command opens afresh: a deleted folder and file come back.
  fs::path nested = dir_ / "gone/.tavro/inbox.sqlite";
  EnvGuard::set("TAVRO_INBOX_PATH", nested.string());
  // The folder does not exist yet, so this first call already has to create it; the removal and
  // second call then repeat that for a location that was in use.
  auto list = load_review_comments("/repo/", kWorking);
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(list->empty());
  fs::remove_all(dir_ / "gone");
  ASSERT_TRUE(load_review_comments("/repo/", kWorking));
  EXPECT_TRUE(fs::exists(nested));
}

TEST_F(InboxTest, CompanionFilesArePrivateToo) {
  auto held = Inbox::connect(db_.string());  // keeps -wal and -shm in place
  ASSERT_TRUE(held) << held.error();
  // SQLite opens the file lazily, so a query is needed before this connection really holds the WAL
  // files. Without a holder, the last connection to close would remove them before their modes
  // could be checked.
  ASSERT_EQ(sqlite3_exec(held->get(), "SELECT count(*) FROM inbox_messages", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_TRUE(inbox_->enqueue_comment(comment("m1", "s1")));
  EXPECT_EQ(mode_of(dir_ / "inbox.sqlite-wal"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "inbox.sqlite-shm"), 0600u);
}

TEST_F(InboxTest, EnqueueStoresOnceAndKeepsTheFirstRow) {
  ASSERT_TRUE(inbox_->enqueue_comment(comment("m1", "s1", "first")));
  // Same id but another session, another body and no hunk, so an overwrite of any of these would
  // show in the row read back below.
  auto second = comment("m1", "s2", "second");
  second.hunk.reset();
  ASSERT_TRUE(inbox_->enqueue_comment(second));
  EXPECT_EQ(query_text(db_, "SELECT count(*) FROM inbox_messages"), "1");
  // Joins the row into one text. The "11" says that both reply columns are null, and the final 1
  // that the two times are equal, as both defaults come from the same insert.
  EXPECT_EQ(query_text(db_, "SELECT session_id || '|' || body || '|' || hunk || '|' || selection || "
                            "'|' || state || '|' || (reply_status IS NULL) || (reply_detail IS NULL) "
                            "|| '|' || (created_at = updated_at) FROM inbox_messages"),
            "s1|first|@@ -1 +1 @@|sel|queued|11|1");

  auto none = comment("m2", "x");
  none.session_id.reset();
  auto refused = inbox_->enqueue_comment(none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot enqueue an untargeted reviewer comment");

  // Refused before the database is touched, even when the file is gone.
  fs::remove(db_);
  // fs::remove just returns false for a missing file, so it does not matter whether SQLite has
  // already deleted the companions.
  fs::remove(dir_ / "inbox.sqlite-wal");
  fs::remove(dir_ / "inbox.sqlite-shm");
  EXPECT_FALSE(inbox_->enqueue_comment(none));
  EXPECT_FALSE(fs::exists(db_));
}

TEST_F(InboxTest, TextsAreBoundWithTheirWholeLength) {
  // A text longer than an int can count, over zero pages that are mapped but
  // never filled: cut to 32 bits its length would be 3.
  const size_t huge = (size_t{1} << 32) + 3;
  void* mem = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) GTEST_SKIP() << "cannot map " << huge << " bytes here";
  auto db = Inbox::connect(db_.string());
  ASSERT_TRUE(db) << db.error();
  sqlite3_stmt* raw = nullptr;
  // The cast makes length() count bytes: for text it stops at the first NUL, so "a\0b" would give
  // 1 and not 3.
  ASSERT_EQ(sqlite3_prepare_v2(db->get(), "SELECT length(CAST(?1 AS BLOB))", -1, &raw, nullptr), SQLITE_OK);
  // The view has 4294967299 bytes, far over SQLite's limit, so the bind must fail and not store a
  // short text.
  EXPECT_FALSE(bind_text(raw, 1, std::string_view(static_cast<const char*>(mem), huge)));
  EXPECT_EQ(sqlite3_errcode(db->get()), SQLITE_TOOBIG);
  EXPECT_EQ(std::string(sqlite3_errmsg(db->get())), "string or blob too big");

  // An ordinary text keeps every byte, an embedded NUL too.
  const std::string text("a\0b", 3);
  ASSERT_TRUE(bind_text(raw, 1, text));
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(raw, 0), 3);
  // This statement has no owner, so it is finalized by hand; db closes later, at the end of the
  // test.
  sqlite3_finalize(raw);
  ::munmap(mem, huge);
}

TEST_F(InboxTest, OwnerIsTheNewestSessionOfThatExactReview) {
  auto owner = inbox_->review_owner("/repo/", kWorking);
  ASSERT_TRUE(owner) << owner.error();
  // The lookup itself succeeded; it is the optional inside that is empty.
  EXPECT_FALSE(*owner);

  add_session("old", "/repo/", kWorking, 100);
  add_session("new", "/repo/", kWorking, 200);
  add_session("range", "/repo/", kRange, 300);
  // The range and "/Repo/" rows are newer than the expected one, so "new" at 200 can win only if
  // the source and the exact case of the repository are both compared.
  add_session("case", "/Repo/", kWorking, 400);
  owner = inbox_->review_owner("/repo/", kWorking);
  ASSERT_TRUE(owner) << owner.error();
  EXPECT_EQ(*owner, std::optional<std::string>("new"));
  EXPECT_EQ(*inbox_->review_owner("/repo/", kRange), std::optional<std::string>("range"));
  // Without its trailing slash the repository text matches no row, as paths are not normalised
  // here.
  EXPECT_FALSE(*inbox_->review_owner("/repo", kWorking));

  // A blob keeps its type in a TEXT column. The JSON must equal the compact form of kWorking, or
  // the row would not be found and the type error not reached.
  exec_sql(db_, "INSERT INTO review_sessions VALUES (x'07', '/num/', '{\"kind\":\"workingTree\"}', 1)");
  auto bad = inbox_->review_owner("/num/", kWorking);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "look up review owner: Invalid column type Blob at index: 0, name: session_id");
}

TEST_F(InboxTest, ListingMergesTheReviewsSessionsInTimeOrder) {
  add_session("s1", "/repo/", kWorking, 100);
  add_session("s2", "/repo/", kWorking, 200);
  add_session("sr", "/repo/", kRange, 300);
  // Sorted by time this gives 10, then three at 20 ordered by id, then 50. The two rows at 15 must
  // stay out: one belongs to a range session, the other to a different repository although its
  // session s1 matches.
  add_message("b-late", "s1", "/repo/", 50);
  add_message("z-same", "s2", "/repo/", 20);
  add_message("a-same", "s1", "/repo/", 20);
  add_message("B-same", "s2", "/repo/", 20);  // upper case sorts first in byte order
  add_message("first", "s2", "/repo/", 10);
  add_message("range-only", "sr", "/repo/", 15);
  add_message("other-repo", "s1", "/elsewhere/", 15);
  EXPECT_EQ(listed_ids("/repo/", kWorking),
            (std::vector<std::string>{"first", "B-same", "a-same", "z-same", "b-late"}));
  EXPECT_EQ(listed_ids("/repo/", kRange), (std::vector<std::string>{"range-only"}));
  EXPECT_TRUE(listed_ids("/repo/", DiffSource{DiffSource::Commit{"abc"}}).empty());

  // A stored comment comes back with its reply columns.
  ASSERT_TRUE(inbox_->enqueue_comment(comment("with-reply", "s1")));
  // Time 60 places this row after "b-late" at 50, so it is the back of the list, and fixed times
  // allow the whole record to be compared.
  exec_sql(db_, "UPDATE inbox_messages SET reply_status='working', reply_detail='on it', "
                "created_at=60, updated_at=61 WHERE message_id='with-reply'");
  auto list = inbox_->list_comments("/repo/", kWorking);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->back(), (InboxMessage{"with-reply", "src/a.cpp", "@@ -1 +1 @@", "sel", "body",
                                        "working", "on it", 60, 61}));
  EXPECT_EQ(list->front(), (InboxMessage{"first", "f", std::nullopt, std::nullopt, "b",
                                         std::nullopt, std::nullopt, 10, 10}));
}

TEST_F(InboxTest, BadRowFailsTheWholeListing) {
  add_session("s1", "/repo/", kWorking, 100);
  add_message("ok", "s1", "/repo/", 1);
  add_message("bad", "s1", "/repo/", 2);
  struct Case {
    const char* update;
    const char* error;
  };
  // The updates build on one another in the same row: the second repairs created_at, the third
  // repairs body, and the fourth replaces the blob hunk. One bad column is left each time, so the
  // reported index is certain.
  const Case cases[] = {
      {"created_at='yesterday'", "read inbox comment row: Invalid column type Text at index: 7, name: created_at"},
      {"created_at=2, body=x'62'", "read inbox comment row: Invalid column type Blob at index: 4, name: body"},
      {"body='b', hunk=x'00ff'", "read inbox comment row: Invalid column type Blob at index: 2, name: hunk"},
      {"hunk=CAST(x'66ff' AS TEXT)", "read inbox comment row: invalid UTF-8 at index: 2, name: hunk"},
  };
  for (const auto& c : cases) {
    exec_sql(db_, std::string("UPDATE inbox_messages SET ") + c.update + " WHERE message_id='bad'");
    auto list = inbox_->list_comments("/repo/", kWorking);
    ASSERT_FALSE(list) << c.update;
    EXPECT_EQ(list.error(), c.error);
  }
}

TEST(InboxOpenFailure, ListingReportsTheOpenError) {
  EnvGuard env;
  TempDir dir;
  EnvGuard::set("TAVRO_INBOX_PATH", dir.path().string());  // a folder
  auto r = load_review_comments("/repo/", kWorking);
  ASSERT_FALSE(r);
  // Just the prefix is compared, since the rest is SQLite's text; it shows that the failure came
  // from connect and not from the schema step.
  EXPECT_EQ(r.error().rfind("open inbox database: ", 0), 0u) << r.error();

  // The explicit length 7 keeps the NUL and the x after it; without it the string would end at
  // "inbox".
  auto bad_path = Inbox::connect(std::string("inbox\0x", 7));
  ASSERT_FALSE(bad_path);
  EXPECT_EQ(bad_path.error(), "open inbox database: path contains a NUL character");
  EXPECT_FALSE(Inbox::connect("in\xff.sqlite"));
}

// The switch to WAL does not wait for a writer on the new file (it fails at
// once with "database is locked"): creating the inbox must wait all the same.
class NewInboxWithWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvGuard::set("TAVRO_INBOX_PATH", db_.string());
    ASSERT_EQ(sqlite3_open(db_.c_str(), &writer_), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and it is held until the transaction ends. The
    // file is still in rollback-journal mode, so open() has to make the switch to WAL against this
    // lock.
    ASSERT_EQ(sqlite3_exec(writer_, "BEGIN IMMEDIATE; CREATE TABLE scratch(x);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  // Closing also rolls back a transaction that was never committed, as in the test that gives up.
  void TearDown() override { sqlite3_close(writer_); }
  // Inbox::open while the writer holds the file, and how long it took.
  std::pair<Result<Inbox>, std::chrono::milliseconds> timed_open() {
    auto start = std::chrono::steady_clock::now();
    auto opened = Inbox::open();
    auto waited = std::chrono::steady_clock::now() - start;
    return {std::move(opened), std::chrono::duration_cast<std::chrono::milliseconds>(waited)};
  }

  EnvGuard env_;
  TempDir dir_;
  fs::path db_ = dir_ / "inbox.sqlite";
  sqlite3* writer_ = nullptr;
};

TEST_F(NewInboxWithWriter, WaitsUntilTheWriterIsDone) {
  // The writer commits after about 300 ms, well inside the five seconds that open keeps trying.
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The commit is refused while the opener holds its read lock for a moment; try again.
    while (sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_BUSY)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  auto [opened, waited] = timed_open();
  // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  release.join();
  ASSERT_TRUE(opened) << opened.error();
  // The thread's sleep begins slightly before the clock does, so the bound is 250 ms and not 300.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_EQ(query_text(db_, "PRAGMA journal_mode"), "wal");
}

TEST_F(NewInboxWithWriter, GivesUpAfterFiveSeconds) {
  auto [opened, waited] = timed_open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "initialize inbox database: database is locked");
  // The deadline is 5000 ms; the lower bound allows a little rounding and the upper one a slow
  // machine.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(9000));
}

// Several processes create one new inbox and write into it at once.
TEST(InboxConcurrency, ProcessesRacingOnANewInboxLoseNothing) {
  EnvGuard env;
  TempDir dir;
  constexpr int kWriters = 16;
  constexpr int kEach = 4;
  const std::string helper = std::string(TAVRO_BINARY_DIR) + "/bin/review_race_helper";
  for (int round = 0; round < 3; ++round) {
    // A new path for each round, with its folder missing too, so the processes race on making the
    // folder, the file and the schema.
    fs::path db = dir / ("race-" + std::to_string(round) + "/.tavro/inbox.sqlite");
    auto out = process::run({helper,
                             {std::to_string(kWriters), std::to_string(kEach)},
                             std::nullopt,
                             {{"TAVRO_INBOX_PATH", db.string()}},
                             std::chrono::seconds(60)});
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->success()) << "round " << round << ": " << out->err;
    // With 16 writers and 4 comments each, ids 1 and 3 are a writer's own, 16 * 2 = 32, while ids
    // 0 and 2 are shared by the writers and stored once, 2 more: 34 rows.
    int want = kWriters * (kEach / 2) + kEach / 2;
    EXPECT_EQ(query_text(db, "SELECT count(*) FROM inbox_messages"), std::to_string(want));
    EXPECT_EQ(query_text(db, "SELECT count(DISTINCT message_id) FROM inbox_messages"),
              std::to_string(want));
    EXPECT_EQ(query_text(db, "PRAGMA journal_mode"), "wal");
  }
}

}  // namespace
}  // namespace tavro::review

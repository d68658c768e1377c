#pragma once
// Helpers for the review tests: a temporary folder, saved environment
// variables, raw SQL on an inbox file, and running a check as a user other
// than root (file permissions mean nothing to root).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/exchange/records.h"
#include "core/testing/unprivileged.h"

namespace tavro::review::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tavro-review-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Restores the named variables (and the working folder) when it goes.
class EnvGuard {
 public:
  EnvGuard() : cwd_(fs::current_path()) {
    for (const char* name : {"HOME", "USERPROFILE", "TMPDIR", "TAVRO_INBOX_PATH", "TAVRO_SOCKET_PATH"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::current_path(cwd_, ec);
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { ::unsetenv(name); }

 private:
  fs::path cwd_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Runs statements on the database file with a connection of the test's own.
inline void exec_sql(const fs::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A review session row as the agent-socket side writes it.
inline void add_session(const fs::path& db_path, const std::string& id, const std::string& repo,
                        const DiffSource& src, long updated_at) {
  exec_sql(db_path, "INSERT INTO review_sessions VALUES ('" + id + "','" + repo + "','" +
                        compact_json(src) + "'," + std::to_string(updated_at) + ")");
}

// The first column of the first row as text ("" when none).
inline std::string query_text(const fs::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return "<open failed>";
  sqlite3_stmt* s = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

using ::tavro::testing::kNobody;
using ::tavro::testing::run_unprivileged;

}  // namespace tavro::review::testing

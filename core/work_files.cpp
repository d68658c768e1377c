#include "core/work_files.h"

#include <git2.h>
#include <git2/sys/filter.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

namespace tavro::core {
namespace {

// libgit2 maps a working-tree file that no filter applies to, and a patch's
// lines point into that mapping; the JSON writer and emphasis read them
// later, on other threads. A file truncated meanwhile (rewritten in place by
// an editor, a formatter or an agent) then faults the whole process. A filter
// that applies to the files read while a ReadIntoMemory is alive makes
// libgit2 read them into a buffer of its own instead; it hands the text on
// as it is, so nothing else changes.
thread_local bool reading_into_memory = false;

struct PassOn {
  git_writestream stream;
  git_writestream* next;
};

PassOn* pass_on(git_writestream* stream) { return reinterpret_cast<PassOn*>(stream); }

int pass_on_write(git_writestream* stream, const char* buffer, size_t len) {
  git_writestream* next = pass_on(stream)->next;
  return next->write(next, buffer, len);
}

int pass_on_close(git_writestream* stream) {
  git_writestream* next = pass_on(stream)->next;
  return next->close(next);
}

void pass_on_free(git_writestream* stream) { delete pass_on(stream); }

int applies_to_reads(git_filter*, void**, const git_filter_source* source, const char**) {
  return reading_into_memory && git_filter_source_mode(source) == GIT_FILTER_TO_ODB ? 0 : GIT_PASSTHROUGH;
}

int open_pass_on(git_writestream** out, git_filter*, void**, const git_filter_source*, git_writestream* next) {
  auto* stream = new (std::nothrow) PassOn{{pass_on_write, pass_on_close, pass_on_free}, next};
  if (!stream) {
    git_error_set_oom();
    return -1;
  }
  *out = &stream->stream;
  return 0;
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// libgit2's text of a failure whose system cause was empty ends in ": ".
std::string_view without_empty_cause(std::string_view message) {
  if (message.ends_with(": ")) message.remove_suffix(2);
  return message;
}

}  // namespace

void read_work_files_into_memory() {
  static git_filter filter = [] {
    git_filter f;
    git_filter_init(&f, GIT_FILTER_VERSION);
    f.check = applies_to_reads;
    f.stream = open_pass_on;
    return f;
  }();
  git_filter_register("tavro-read-into-memory", &filter, GIT_FILTER_DRIVER_PRIORITY + 1);
}

ReadIntoMemory::ReadIntoMemory(bool on) : was_(reading_into_memory) { reading_into_memory = on; }

ReadIntoMemory::~ReadIntoMemory() { reading_into_memory = was_; }

timespec try_began() {
  timespec now{};
  // The clock the kernel stamps files with, so a change made after this is
  // never stamped before it.
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

WorkFileFate work_file_fate(std::string_view root, std::string_view rel, const timespec& began) {
  std::string full(root);
  if (!full.empty() && full.back() != '/') full += '/';
  full += rel;
  struct stat st;
  if (lstat(full.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? WorkFileFate::Removed : WorkFileFate::Unchanged;
  return before(st.st_ctim, began) ? WorkFileFate::Unchanged : WorkFileFate::Changed;
}

CoreError work_file_error(const CoreError& error, WorkFileFate fate) {
  std::string text = "could not read '" + error.file + "': ";
  switch (fate) {
    case WorkFileFate::Removed: text += "it was removed while the diff was being made"; break;
    case WorkFileFate::Changed: text += "it changed while the diff was being made"; break;
    case WorkFileFate::Unchanged: text += without_empty_cause(error.text); break;
  }
  CoreError named = CoreError::git(text);
  named.file = error.file;
  return named;
}

}  // namespace tavro::core

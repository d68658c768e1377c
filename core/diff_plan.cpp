#include "core/diff_plan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <latch>
#include <mutex>
#include <span>
#include <unordered_map>

#include "core/built_files.h"
#include "core/diff_model.h"
#include "core/parallel.h"
#include "core/repo.h"
#include "core/repo_pool.h"

namespace tavro::core {
namespace {


CoreResult<Tree> lookup_tree(git_repository* repo, const std::optional<git_oid>& id) {
  if (!id) return Tree();
  git_tree* raw = nullptr;
  if (int rc = git_tree_lookup(&raw, repo, &*id)) return fail(last_git_error(rc));
  return Tree(raw);
}

// What a working-tree diff leaves to git's reading: a file that sparse
// checkout keeps out of the work tree is no change, and a conflicted path
// (which libgit2 lists without lines) is set aside to be diffed against
// HEAD instead.
// Also the path the scan is at, so that its failure names the file: the
// scan's two callbacks share one payload.
struct WorkTreeNotes {
  git_index* index = nullptr;
  std::vector<std::string> conflicted;
  std::string scanned;
};

int note_scanned_path(const git_diff*, const char* old_path, const char* new_path, void* payload) {
  const char* at = new_path ? new_path : old_path;
  static_cast<WorkTreeNotes*>(payload)->scanned.assign(at ? at : "");
  return 0;
}

int note_work_tree_delta(const git_diff*, const git_diff_delta* delta, const char*, void* payload) {
  auto& notes = *static_cast<WorkTreeNotes*>(payload);
  if (delta->status == GIT_DELTA_CONFLICTED) {
    const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    if (path) notes.conflicted.emplace_back(path);
    return 1;
  }
  // The index-to-work-tree half of the diff: the index has the file.
  if (delta->status == GIT_DELTA_DELETED && skips_work_tree(notes.index, delta->old_file.path)) return 1;
  return 0;
}

// Everything not committed against `head` (none: every file is new), as
// `git diff HEAD` shows it: the index's staged changes and the work tree's,
// a conflicted file as the work tree has it, conflict markers and all.
// With `name_scanned_file`, a failure names the file the scan was at.
CoreResult<Diff> work_tree_diff(git_repository* repo, git_tree* head, git_diff_options opts, bool name_scanned_file) {
  opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo)) return fail(last_git_error(rc));
  Index index(raw_index);
  WorkTreeNotes notes{index.get(), {}, {}};
  auto failed = [&](int rc) {
    CoreError error = last_git_error(rc);
    error.file = std::move(notes.scanned);
    return fail(std::move(error));
  };
  opts.payload = &notes;
  if (name_scanned_file) opts.progress_cb = note_scanned_path;
  git_diff_options noted = opts;
  noted.notify_cb = note_work_tree_delta;
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_workdir_with_index(&raw, repo, head, &noted)) return failed(rc);
  Diff diff(raw);
  if (notes.conflicted.empty()) return diff;

  std::sort(notes.conflicted.begin(), notes.conflicted.end());
  notes.conflicted.erase(std::unique(notes.conflicted.begin(), notes.conflicted.end()), notes.conflicted.end());
  std::vector<const char*> paths;
  for (const std::string& p : notes.conflicted) paths.push_back(p.c_str());
  opts.pathspec.strings = const_cast<char**>(paths.data());
  opts.pathspec.count = paths.size();
  opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  git_diff* raw_conflicted = nullptr;
  if (int rc = git_diff_tree_to_workdir(&raw_conflicted, repo, head, &opts)) return failed(rc);
  Diff conflicted(raw_conflicted);
  if (int rc = git_diff_merge(diff.get(), conflicted.get())) return fail(last_git_error(rc));
  return diff;
}

// The diff of `plan`, before rename detection; of the files in `paths` only
// (exact paths, no patterns) when there are any.
CoreResult<Diff> compute_raw_diff(git_repository* repo, const DiffPlan& plan,
                                  const std::vector<const char*>& paths = {}) {
  auto old_tree = lookup_tree(repo, plan.old_tree);
  if (!old_tree) return fail(old_tree.error());
  git_diff_options opts = diff_options();
  if (!paths.empty()) {
    opts.pathspec.strings = const_cast<char**>(paths.data());
    opts.pathspec.count = paths.size();
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  }
  if (!plan.new_tree) return work_tree_diff(repo, old_tree->get(), opts, plan.name_scanned_file);
  auto new_tree = lookup_tree(repo, plan.new_tree);
  if (!new_tree) return fail(new_tree.error());
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_tree(&raw, repo, old_tree->get(), new_tree->get(), &opts))
    return fail(last_git_error(rc));
  return Diff(raw);
}

// What a helper needs to know of one delta of the calling thread's diff,
// copied before any patch is made (making a patch updates the delta).
struct DeltaCopy {
  std::string key;  // status and both paths
  std::string old_path, new_path;
  git_oid old_id, new_id;
  bool old_id_valid, new_id_valid;
  uint16_t old_mode, new_mode;
};

std::string delta_key(const git_diff_delta* d) {
  std::string key = std::to_string(d->status);
  key += '\0';
  if (d->old_file.path) key += d->old_file.path;
  key += '\0';
  if (d->new_file.path) key += d->new_file.path;
  return key;
}

DeltaCopy copy_delta(const git_diff_delta* d) {
  return {delta_key(d),
          d->old_file.path ? d->old_file.path : "",
          d->new_file.path ? d->new_file.path : "",
          d->old_file.id,
          d->new_file.id,
          (d->old_file.flags & GIT_DIFF_FLAG_VALID_ID) != 0,
          (d->new_file.flags & GIT_DIFF_FLAG_VALID_ID) != 0,
          d->old_file.mode,
          d->new_file.mode};
}

// Work-tree files carry an id only once libgit2 has hashed them (rename
// detection does), so ids are compared where both sides have one.
bool same_delta(const DeltaCopy& a, const git_diff_delta* b) {
  auto same_id = [](const git_oid& x, bool x_valid, const git_diff_file& y) {
    return !x_valid || !(y.flags & GIT_DIFF_FLAG_VALID_ID) || git_oid_equal(&x, &y.id);
  };
  return a.old_mode == b->old_file.mode && a.new_mode == b->new_file.mode &&
         same_id(a.old_id, a.old_id_valid, b->old_file) && same_id(a.new_id, a.new_id_valid, b->new_file);
}

// The index in `raw` of every delta in `wanted`; none unless all are there
// unchanged (a working tree may change between two computations).
std::optional<std::vector<size_t>> match_deltas(std::span<const DeltaCopy> wanted, git_diff* raw) {
  std::unordered_map<std::string_view, size_t> by_key;
  std::vector<std::string> keys(git_diff_num_deltas(raw));
  by_key.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i] = delta_key(git_diff_get_delta(raw, i));
    if (!by_key.emplace(keys[i], i).second) return std::nullopt;
  }
  std::vector<size_t> out;
  out.reserve(wanted.size());
  for (const DeltaCopy& d : wanted) {
    auto it = by_key.find(d.key);
    if (it == by_key.end() || !same_delta(d, git_diff_get_delta(raw, it->second))) return std::nullopt;
    out.push_back(it->second);
  }
  return out;
}

// Rename detection only ever pairs an added file with a deleted one; every
// other delta comes out of it as it went in.
bool untouched_by_renames(git_delta_t status) {
  return status != GIT_DELTA_ADDED && status != GIT_DELTA_DELETED && status != GIT_DELTA_UNTRACKED;
}


// One built file: its model, or (when the diff is written as JSON) its text,
// the model freed as soon as the text is written.
struct Built {
  FileDiff file;
  FileJson json;
  uint32_t adds = 0, dels = 0;

  size_t json_size() const { return json.text ? json.text->size() : 0; }
};

// A file's place in the shared lists. The thread that claims it builds it
// at once and then sets `ready`; the calling thread reads it only once
// `ready` is seen, or after every helper has ended.
struct Slot {
  std::optional<CoreResult<Built>> built;
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};
  // Set before any thread may claim it: the key of its text among built
  // files (built_file_key), and the new side's work-tree path and stamp
  // when the key holds one.
  std::string key;
  std::string work_path;
  std::string stamp;

  bool claim() { return !claimed.exchange(true, std::memory_order_acq_rel); }
};

// The JSON that has been written and not handed on yet. Files are handed on
// in diff order, so one slow file (a long-line file's emphasis, the renamed
// files that wait for rename detection) would otherwise keep everything
// written after it, up to the whole answer. Past the limit no thread starts
// another run: the calling thread builds the next file to hand on itself or
// waits for the helper that builds it, and the helpers wait until enough is
// handed on or the calling thread has no more runs to take.
class Backlog {
 public:
  explicit Backlog(size_t limit) : limit_(limit) {}

  bool full() const { return bytes_.load(std::memory_order_relaxed) > limit_; }

  // A file's text is written: counted, and a calling thread that waits for
  // it is woken.
  void written(size_t bytes) {
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
    if (caller_waits_.load()) wake();
  }

  void handed_on(size_t bytes) {
    if (bytes == 0) return;
    bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    wake();
  }

  // A helper, before it takes a run.
  void wait_for_room() {
    if (!full() || open_.load()) return;
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [&] { return !full() || open_.load(); });
  }

  // The calling thread, for a file a helper has claimed (and so is building).
  void wait_until(const std::atomic<bool>& ready) {
    std::unique_lock<std::mutex> hold(lock_);
    caller_waits_.store(true);
    room_.wait(hold, [&] { return ready.load(); });
    caller_waits_.store(false);
  }

  // No helper waits any more.
  void open() {
    open_.store(true);
    wake();
  }

 private:
  void wake() {
    { std::lock_guard<std::mutex> hold(lock_); }
    room_.notify_all();
  }

  const size_t limit_;
  std::atomic<size_t> bytes_{0};
  std::atomic<bool> open_{false};
  std::atomic<bool> caller_waits_{false};
  std::mutex lock_;
  std::condition_variable room_;
};

// `work_tree`: the repository handle `diff` was computed on, when its new
// side is the work tree.
void build_into(Slot& slot, git_diff* diff, size_t index, git_repository* work_tree, bool as_json,
                Backlog* backlog = nullptr) {
  try {
    if (as_json) {
      // Written from views into the patch; the patch goes with the view.
      FileView view;
      if (auto st = build_file_view(diff, index, work_tree, view); !st) {
        slot.built.emplace(fail(st.error()));
      } else {
        Built b;
        b.adds = view.adds;
        b.dels = view.dels;
        b.json = file_json(view);
        slot.built.emplace(std::move(b));
      }
    } else if (auto file = build_file_diff(diff, index, work_tree); !file) {
      slot.built.emplace(fail(file.error()));
    } else {
      Built b;
      b.adds = file->adds;
      b.dels = file->dels;
      b.file = std::move(*file);
      slot.built.emplace(std::move(b));
    }
  } catch (const std::exception& e) {
    slot.built.emplace(fail(CoreError::git(e.what())));
  } catch (...) {
    slot.built.emplace(fail(CoreError::git("building the file failed")));
  }
  const size_t bytes = *slot.built ? (**slot.built).json_size() : 0;
  // Sequentially consistent, as the waiter's flag in `written` is: the
  // calling thread either sees it set or is woken.
  slot.ready.store(true);
  if (backlog) backlog->written(bytes);
}

// Takes the slot's text from an earlier diff when it is kept there; true
// when it did, the slot then ready.
bool reuse(Slot& slot, const BuiltFiles& kept, Backlog* backlog = nullptr) {
  const BuiltFile* file = kept.find(slot.key);
  if (!file || !slot.claim()) return false;
  Built b;
  b.json = file->json;
  b.adds = file->adds;
  b.dels = file->dels;
  slot.built.emplace(std::move(b));
  slot.work_path.clear();  // nothing was read, so nothing to check
  slot.ready.store(true);
  if (backlog) backlog->written(file->json.text->size());
  return true;
}

// One list of files shared by all threads in runs of neighbouring files (the
// deltas come sorted by path, so a run lies in few folders). The calling
// thread builds a run from its own diff; a helper computes the diff of the
// run's paths alone on its own handle, so no thread repeats the whole tree or
// working-tree scan.
struct WorkList {
  std::vector<DeltaCopy> deltas;
  std::vector<size_t> at;  // index in the calling thread's diff (SIZE_MAX: none)
  std::vector<Slot> files;
  size_t run = 1;
  bool as_json = false;
  std::atomic<size_t> next{0};

  void plan_runs(unsigned threads, bool json) {
    files = std::vector<Slot>(deltas.size());
    run = std::clamp<size_t>(deltas.size() / (size_t{threads} * 4), 1, 32);
    as_json = json;
  }

  // The files [from, to) of the next run nobody has taken; false when none
  // is left.
  bool take(size_t& from, size_t& to) {
    from = next.fetch_add(1) * run;
    if (from >= deltas.size()) return false;
    to = std::min(deltas.size(), from + run);
    return true;
  }

  // The calling thread's share of a run, from its own diff (`work_tree` as
  // for build_into).
  void build(size_t from, size_t to, git_diff* diff, git_repository* work_tree, Backlog& backlog) {
    for (size_t k = from; k < to; ++k)
      if (at[k] != SIZE_MAX && files[k].claim()) build_into(files[k], diff, at[k], work_tree, as_json, &backlog);
  }

  // Builds on a helper's own handle until no run is left; the files of a
  // run that the helper's diff does not give unchanged are left to the
  // calling thread.
  void drain(git_repository* repo, const DiffPlan& plan, Backlog& backlog) {
    std::vector<const char*> paths;
    for (size_t from, to; backlog.wait_for_room(), take(from, to);) {
      // Files reused from an earlier diff are claimed already.
      bool open = false;
      for (size_t k = from; k < to && !open; ++k) open = !files[k].claimed.load();
      if (!open) continue;
      paths.clear();
      for (size_t k = from; k < to; ++k) {
        const DeltaCopy& d = deltas[k];
        // No empty path: it would stand for every file.
        if (!d.old_path.empty()) paths.push_back(d.old_path.c_str());
        if (!d.new_path.empty() && d.new_path != d.old_path) paths.push_back(d.new_path.c_str());
      }
      if (paths.empty()) continue;
      auto raw = compute_raw_diff(repo, plan, paths);
      if (!raw) continue;
      auto found = match_deltas(std::span(deltas).subspan(from, to - from), raw->get());
      if (!found) continue;
      git_repository* work_tree = plan.new_tree ? nullptr : repo;
      for (size_t k = from; k < to; ++k)
        if (files[k].claim()) build_into(files[k], raw->get(), (*found)[k - from], work_tree, as_json, &backlog);
    }
  }
};

// Hands the built files on in diff order, each as soon as it and all before
// it are ready, and keeps the totals.
class InOrder {
 public:
  // `repo`, the calling thread's, reads work-tree stamps.
  InOrder(DiffModel* model, WireWriter* wire, git_repository* repo = nullptr)
      : model_(model), wire_(wire), repo_(repo) {}

  // Hands on the files from the next one on that are ready.
  CoreResult<Ok> flush(const std::vector<Slot*>& slots, Backlog* backlog = nullptr) {
    size_t handed = 0;
    CoreResult<Ok> st = Ok{};
    for (; next_ < slots.size() && slots[next_]->ready.load(std::memory_order_acquire); ++next_) {
      if (*slots[next_]->built) handed += (**slots[next_]->built).json_size();
      if (st = emit(*slots[next_]); !st) break;
    }
    if (backlog) backlog->handed_on(handed);
    return st;
  }

  // The index of the next file to hand on.
  size_t next() const { return next_; }

  // The texts handed on, for BuiltFiles::keep once all are.
  BuiltFiles::Files take_kept() { return std::move(kept_); }

  // The rest, building on `diff` what no helper built (`work_tree` as for
  // build_into).
  CoreResult<Ok> finish(const std::vector<Slot*>& slots, git_diff* diff, git_repository* work_tree) {
    for (; next_ < slots.size(); ++next_) {
      Slot& slot = *slots[next_];
      if (!slot.built) build_into(slot, diff, next_, work_tree, wire_ != nullptr);
      if (auto st = emit(slot); !st) return st;
    }
    if (model_) {
      model_->total_adds = adds_;
      model_->total_dels = dels_;
    } else {
      wire_->finish(adds_, dels_);
    }
    return Ok{};
  }

 private:
  CoreResult<Ok> emit(Slot& slot) {
    if (!*slot.built) return fail(slot.built->error());
    Built& b = **slot.built;
    adds_ += b.adds;
    dels_ += b.dels;
    if (model_) {
      model_->files.push_back(std::move(b.file));
    } else {
      // A work-tree file changed while it was built is not kept: its text
      // may be of another version than its key names.
      const bool same_version = slot.work_path.empty() || work_tree_stamp(repo_, slot.work_path.c_str()) == slot.stamp;
      const size_t size = b.json_size();
      if (!slot.key.empty() && same_version && kept_bytes_ + size <= BuiltFiles::kept_bytes()) {
        kept_bytes_ += size;
        kept_.emplace(std::move(slot.key), BuiltFile{b.json, b.adds, b.dels});
      }
      wire_->file(std::move(b.json));
    }
    slot.built.reset();  // its memory goes now, not with the whole diff
    return Ok{};
  }

  DiffModel* model_;
  WireWriter* wire_;
  git_repository* repo_;
  size_t next_ = 0;
  uint32_t adds_ = 0, dels_ = 0;
  BuiltFiles::Files kept_;  // the files a later diff may reuse
  size_t kept_bytes_ = 0;
};

// Computes the diff of `plan` and hands its files on in order, sharing them
// among helper threads when the diff is large. Each helper opens its own
// repository handle and works on runs of files while the calling thread
// detects renames. The helpers start with the files that rename detection
// cannot change, then take the added and deleted files it left unpaired;
// renamed files are built by the calling thread, which also builds whatever
// the helpers left and hands the finished files on as it goes.
//
// With `kept` (JSON only), the files kept from an earlier diff with all that
// decides their text unchanged are taken from there.
CoreResult<Ok> run_plan_into(std::string_view path, git_repository* repo, const DiffPlan& plan, InOrder& out,
                             bool as_json, const BuiltFiles* kept = nullptr, const OnListed& on_listed = {}) {
  // Keys only where a file can be kept: none without `kept`.
  const bool work_tree = !plan.new_tree;
  git_repository* work_tree_repo = work_tree ? repo : nullptr;
  // `handle` reads attributes: the calling thread's `repo` or a helper's own.
  auto key = [&](Slot& slot, git_diff* in, size_t index, git_repository* handle) {
    if (!kept) return;
    const git_diff_delta* d = git_diff_get_delta(in, index);
    if (work_tree && d->new_file.mode != 0) {
      slot.work_path = d->new_file.path;
      slot.stamp = work_tree_stamp(handle, slot.work_path.c_str());
      if (slot.stamp.empty()) return;
    }
    slot.key = built_file_key(handle, *d, slot.stamp);
  };
  auto computed = compute_raw_diff(repo, plan);
  if (!computed) return fail(computed.error());
  git_diff* diff = computed->get();
  if (on_listed) on_listed(diff);
  const size_t raw_count = git_diff_num_deltas(diff);
  const unsigned threads = worker_threads(raw_count, plan_sharing().files_per_thread);
  if (threads <= 1) {
    if (auto st = detect_renames(diff); !st) return fail(st.error());
    const size_t count = git_diff_num_deltas(diff);
    std::vector<Slot> own(count);
    std::vector<Slot*> slots(count);
    for (size_t i = 0; i < count; ++i) slots[i] = &own[i];
    for (size_t i = 0; i < count; ++i) {
      key(own[i], diff, i, repo);
      if (!kept || !reuse(own[i], *kept)) build_into(own[i], diff, i, work_tree_repo, as_json);
      if (auto st = out.flush(slots); !st) return st;
    }
    return out.finish(slots, diff, work_tree_repo);
  }

  WorkList early;  // `at` filled once renames are known
  std::vector<size_t> early_raw;  // each one's index in the diff before renames
  for (size_t i = 0; i < raw_count; ++i)
    if (untouched_by_renames(git_diff_get_delta(diff, i)->status)) {
      early.deltas.push_back(copy_delta(git_diff_get_delta(diff, i)));
      early_raw.push_back(i);
    }
  early.plan_runs(threads, as_json);
  Backlog backlog(plan_sharing().backlog_bytes);
  // The files rename detection leaves alone are keyed, and those kept taken,
  // by all threads together (attribute lookups add up), before any thread
  // builds a file and before rename detection changes the diff.
  // Each thread goes on once all are keyed; a helper that never starts
  // leaves its share to the others.
  std::atomic<size_t> next_key{0}, keyed{0};
  auto key_early = [&](git_repository* handle) {
    constexpr size_t chunk = 16;
    const size_t total = kept ? early_raw.size() : 0;
    for (size_t from; (from = next_key.fetch_add(chunk)) < total;) {
      const size_t to = std::min(total, from + chunk);
      for (size_t e = from; e < to; ++e) {
        try {
          key(early.files[e], diff, early_raw[e], handle);
          reuse(early.files[e], *kept, &backlog);
        } catch (...) {
          early.files[e].key.clear();  // built, and not kept
        }
      }
      keyed.fetch_add(to - from);
      keyed.notify_all();
    }
    for (size_t now; (now = keyed.load()) < total;) keyed.wait(now);
  };

  // Set by the calling thread before `ready` opens; read-only after.
  std::optional<CoreError> renames_failed;
  WorkList late;
  std::vector<Slot> own;  // the renamed files, by index in the final diff
  std::vector<Slot*> slots;  // of each final delta, where it is built
  std::latch ready(1);
  // The calling thread's first failure to hand a file on; the helpers are
  // left to end on their own.
  std::optional<CoreError> out_failed;

  const std::string root(path);
  run_threads(threads, [&](unsigned index) {
    if (index == 0) {
      // However this thread leaves, no helper may go on waiting for it.
      struct OpenAtEnd {
        Backlog& backlog;
        ~OpenAtEnd() { backlog.open(); }
      } open_at_end{backlog};
      try {
        key_early(repo);
        if (auto st = detect_renames(diff); !st) {
          renames_failed = st.error();
        } else {
          std::unordered_map<std::string_view, size_t> early_by_key;
          for (size_t e = 0; e < early.deltas.size(); ++e) early_by_key.emplace(early.deltas[e].key, e);
          const size_t count = git_diff_num_deltas(diff);
          own = std::vector<Slot>(count);
          slots.assign(count, nullptr);
          early.at.assign(early.deltas.size(), SIZE_MAX);
          for (size_t i = 0; i < count; ++i) {
            const git_diff_delta* d = git_diff_get_delta(diff, i);
            if (d->status == GIT_DELTA_RENAMED || d->status == GIT_DELTA_COPIED) {
              slots[i] = &own[i];
              continue;
            }
            auto it = early_by_key.find(delta_key(d));
            if (untouched_by_renames(d->status) && it != early_by_key.end() && early.at[it->second] == SIZE_MAX) {
              early.at[it->second] = i;
              slots[i] = &early.files[it->second];
            } else {
              late.deltas.push_back(copy_delta(d));
              late.at.push_back(i);
            }
          }
          late.plan_runs(threads, as_json);
          for (size_t k = 0; k < late.at.size(); ++k) {
            slots[late.at[k]] = &late.files[k];
            key(late.files[k], diff, late.at[k], repo);
            if (kept) reuse(late.files[k], *kept, &backlog);
          }
          // Files the final diff does not hold are not worth a helper's time.
          for (size_t e = 0; e < early.at.size(); ++e)
            if (early.at[e] == SIZE_MAX) early.files[e].claim();
        }
      } catch (const std::exception& e) {
        renames_failed = CoreError::git(e.what());
      } catch (...) {
        renames_failed = CoreError::git("rename detection failed");
      }
      ready.count_down();  // always, or the helpers would wait for ever
      if (renames_failed) return;
      auto flush = [&] {
        if (out_failed) return;
        if (auto st = out.flush(slots, &backlog); !st) out_failed = st.error();
      };
      for (size_t i = 0; i < own.size(); ++i) {
        if (slots[i] != &own[i]) continue;
        key(own[i], diff, i, repo);
        if ((!kept || !reuse(own[i], *kept, &backlog)) && own[i].claim())
          build_into(own[i], diff, i, work_tree_repo, as_json, &backlog);
      }
      for (;;) {
        flush();
        if (out_failed) break;
        // Too much is waiting: the next file to hand on first, built here
        // unless a helper is at it.
        if (backlog.full() && out.next() < slots.size()) {
          Slot& head = *slots[out.next()];
          if (head.claim())
            build_into(head, diff, out.next(), work_tree_repo, as_json, &backlog);
          else
            backlog.wait_until(head.ready);
          continue;
        }
        size_t from, to;
        if (early.take(from, to))
          early.build(from, to, diff, work_tree_repo, backlog);
        else if (late.take(from, to))
          late.build(from, to, diff, work_tree_repo, backlog);
        else
          break;
      }
      return;
    }
    try {
      auto opened = lease_repo_exact(root);
      if (!opened) return;
      key_early(opened->get());
      early.drain(opened->get(), plan, backlog);
      ready.wait();
      if (renames_failed) return;
      late.drain(opened->get(), plan, backlog);
    } catch (...) {
      // The calling thread takes over whatever this helper leaves.
    }
  });
  if (renames_failed) return fail(*renames_failed);
  if (out_failed) return fail(*out_failed);
  return out.finish(slots, diff, work_tree_repo);
}

}  // namespace

PlanSharing& plan_sharing() {
  static PlanSharing sharing;
  return sharing;
}

std::vector<std::string> delta_paths(git_diff* diff) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* d = git_diff_get_delta(diff, i);
    for (const char* p : {d->old_file.path, d->new_file.path})
      if (p && (paths.empty() || paths.back() != p)) paths.emplace_back(p);
  }
  return paths;
}

CoreResult<DiffModel> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan,
                               const OnListed& on_listed) {
  DiffModel model;
  InOrder out(&model, nullptr);
  if (auto st = run_plan_into(path, repo, plan, out, false, nullptr, on_listed); !st) return fail(st.error());
  return model;
}

CoreResult<Ok> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan, WireWriter& wire,
                        FileReuse reuse, const OnListed& on_listed) {
  InOrder out(nullptr, &wire, repo);
  if (reuse == FileReuse::none) return run_plan_into(path, repo, plan, out, true, nullptr, on_listed);
  auto kept = BuiltFiles::of(path, repo);
  auto st = run_plan_into(path, repo, plan, out, true, kept.get(), on_listed);
  if (st) BuiltFiles::keep(path, repo, *kept, out.take_kept());
  return st;
}

}  // namespace tavro::core

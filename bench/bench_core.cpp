// Benchmark of the repository and diff engine against the git command.
//   bench_core generate DIR   builds a large repository (history, a branch
//                             change of about 500 files with renames, long
//                             lines and binary files, a small last commit and
//                             a dirty working tree)
//   bench_core measure DIR [RUNS]  wall time, CPU time and peak memory of the
//                             engine and of git, each run in a process of its
//                             own, on all cores and pinned to cores 0 and 1,
//                             and a warm one-commit diff in this process
//                             (BENCH_BREAKDOWN=1 also splits the range diff
//                             into model, ordered_json tree, dump and text)
//   bench_core run DIR range|commit|work  one diff as JSON on stdout: the
//                             engine's side of a measured run
//   bench_core profile DIR model|work|text|json|small  the engine alone, for perf
//   bench_core emphasis [PAIRS [WORDS]]  emphasis of one file of long
//                             rewritten lines (1,500 of 1,500 words)
//   bench_core rewritten DIR [LINES [WORDS]]  a repository whose working tree
//                             rewrites such a file
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/diff_wire.h"
#include "core/repo.h"
#include "core/platform/process.h"
#include "core/testing/diff_models.h"

namespace fs = std::filesystem;
using namespace tavro;

namespace {

// The branch's change is sized like a real release range: about 500 files,
// +26k -14k lines.
constexpr int kFiles = 2600;
constexpr int kChangedOnBranch = 460;
constexpr int kAddedOnBranch = 20;
constexpr int kDeletedOnBranch = 6;
constexpr int kChangedInWorkTree = 500;
constexpr int kRenames = 24;
constexpr int kBinaries = 6;
constexpr int kLongLineFiles = 2;  // minified files: lines of 600 words
constexpr int kLinesPerFile = 140;
constexpr int kHistory = 3000;

std::string git(const fs::path& dir, std::vector<std::string> args) {
  process::Command cmd{"git", std::move(args), dir, {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_AUTHOR_NAME", "Bench"},
                                                     {"GIT_AUTHOR_EMAIL", "bench@example.com"},
                                                     {"GIT_COMMITTER_NAME", "Bench"},
                                                     {"GIT_COMMITTER_EMAIL", "bench@example.com"}},
                       std::nullopt};
  auto out = process::run(cmd);
  if (!out || !out->success()) {
    std::fprintf(stderr, "git failed: %s\n", out ? out->err.c_str() : out.error().c_str());
    std::exit(1);
  }
  return out->out;
}

void write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

const char* kWords[] = {"let",   "value", "count", "return", "if",    "else",   "for",  "while", "result",
                        "items", "index", "name",  "config", "error", "status", "data", "self",  "buffer",
                        "=",     "+",     "(",     ")",      "{",     "}",      ";",    "->",    "::"};

std::string code_line(std::mt19937& rng, size_t words) {
  std::string line(static_cast<size_t>(rng() % 3) * 4, ' ');
  for (size_t i = 0; i < words; ++i) {
    if (i) line += ' ';
    line += kWords[rng() % std::size(kWords)];
  }
  return line;
}

std::string file_path(int i) {
  static const char* exts[] = {".rs", ".ts", ".py", ".go", ".c", ".java", ".md", ".json"};
  return "src/mod" + std::to_string(i % 64) + "/file" + std::to_string(i) + exts[i % std::size(exts)];
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Changes 15% of the lines by a word, inserts a line after 20% of them and
// deletes 5%: about +50 -28 lines in a file of 140.
std::string edit(const std::string& text, std::mt19937& rng) {
  std::string out;
  for (const std::string& line : lines_of(text)) {
    switch (const unsigned roll = rng() % 20; roll < 3 ? 0 : roll < 7 ? 1 : roll < 8 ? 2 : 3) {
      case 0: {  // change one word
        std::string l = line;
        size_t pos = l.find(' ', rng() % (l.size() + 1));
        l.insert(pos == std::string::npos ? l.size() : pos, " changed");
        out += l + "\n";
        break;
      }
      case 1:
        out += code_line(rng, 10) + "\n" + line + "\n";
        break;
      case 2:
        break;
      default:
        out += line + "\n";
    }
  }
  return out;
}

std::string binary_blob(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  s[0] = '\0';
  return s;
}

void generate(const fs::path& dir) {
  std::mt19937 rng(42);
  fs::create_directories(dir);
  git(dir, {"init", "-q", "-b", "main"});
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    const bool long_lines = i < kLongLineFiles;
    for (int l = 0; l < kLinesPerFile; ++l) text += code_line(rng, long_lines ? 600 : 6 + rng() % 10) + "\n";
    write(dir / file_path(i), text);
  }
  for (int b = 0; b < kBinaries; ++b) write(dir / ("assets/blob" + std::to_string(b) + ".bin"), binary_blob(rng, 65536));
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "base"});

  // History: commits sharing the base tree, so the walk has depth.
  {
    core::ensure_libgit2();
    git_repository* repo = nullptr;
    git_repository_open(&repo, dir.c_str());
    git_oid parent_id, tree_id, id;
    git_reference_name_to_id(&parent_id, repo, "HEAD");
    git_commit* parent = nullptr;
    git_commit_lookup(&parent, repo, &parent_id);
    tree_id = *git_commit_tree_id(parent);
    git_tree* tree = nullptr;
    git_tree_lookup(&tree, repo, &tree_id);
    for (int i = 0; i < kHistory; ++i) {
      git_signature* sig = nullptr;
      git_signature_new(&sig, "Bench", "bench@example.com", 1700000000 + i, 0);
      const git_commit* parents[] = {parent};
      std::string msg = "history " + std::to_string(i) + "\n";
      git_commit_create(&id, repo, nullptr, sig, sig, nullptr, msg.c_str(), tree, 1, parents);
      git_signature_free(sig);
      git_commit_free(parent);
      git_commit_lookup(&parent, repo, &id);
    }
    git_reference* ref = nullptr;
    git_reference_create(&ref, repo, "refs/heads/main", &id, 1, "history");
    git_reference_free(ref);
    git_commit_free(parent);
    git_tree_free(tree);
    git_repository_free(repo);
  }

  git(dir, {"checkout", "-q", "-b", "feature"});
  for (int i = 0; i < kChangedOnBranch; ++i) write(dir / file_path(i), edit(read(dir / file_path(i)), rng));
  for (int r = 0; r < kRenames; ++r) {
    int i = kFiles - 1 - r;
    fs::path from = dir / file_path(i);
    fs::path to = dir / ("moved/" + std::to_string(r) + "/" + from.filename().string());
    std::string text = read(from);
    fs::remove(from);
    write(to, text + "// moved\n");
  }
  for (int a = 0; a < kAddedOnBranch; ++a) {
    std::string text;
    for (int l = 0; l < kLinesPerFile; ++l) text += code_line(rng, 6 + rng() % 10) + "\n";
    write(dir / ("src/new/added" + std::to_string(a) + ".ts"), text);
  }
  for (int d = 0; d < kDeletedOnBranch; ++d) fs::remove(dir / file_path(kFiles - kRenames - 1 - d));
  for (int b = 0; b < kBinaries / 2; ++b) write(dir / ("assets/blob" + std::to_string(b) + ".bin"), binary_blob(rng, 65536));
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "feature work"});
  // The small last commit that the warm one-commit diff measures.
  for (int i : {kChangedOnBranch + 1, kChangedOnBranch + 300, kChangedOnBranch + 700}) {
    std::string text = read(dir / file_path(i));
    text.insert(text.find('\n') + 1, "    fixed = value ;\n");
    write(dir / file_path(i), text);
  }
  git(dir, {"commit", "-q", "-a", "-m", "small fix"});
  // Packed, as a real repository's history is.
  git(dir, {"repack", "-adq"});
  git(dir, {"prune-packed"});

  git(dir, {"checkout", "-q", "main"});
  write(dir / "MAIN_ONLY.md", "main moved on\n");
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "main moves on"});
  git(dir, {"checkout", "-q", "feature"});

  // A dirty working tree of similar size: half staged, half not, a few untracked.
  for (int k = 0; k < kChangedInWorkTree; ++k) {
    int i = (k * 7 + 3) % (kFiles - kRenames - kDeletedOnBranch);
    write(dir / file_path(i), edit(read(dir / file_path(i)), rng));
    if (k == kChangedInWorkTree / 2) git(dir, {"add", "-A"});
  }
  for (int u = 0; u < 10; ++u) write(dir / ("untracked/new" + std::to_string(u) + ".txt"), code_line(rng, 12) + "\n");
}

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What one process cost: wall time, CPU time (user and system) and peak
// resident memory, from wait4.
struct Usage {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
};

// Runs `argv` in `dir` with stdout on /dev/null, through `taskset -c` when
// `cpus` is given, and waits for it. A child's peak counts this process's
// resident memory at the time of the spawn too, so the children run before
// this process builds any diff of its own (a floor of a few MB on both sides).
Usage run_child(const fs::path& dir, std::vector<std::string> argv, const std::string& cpus) {
  if (!cpus.empty()) argv.insert(argv.begin(), {"taskset", "-c", cpus});
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) pid = -1;
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  Usage u;
  u.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  auto ms = [](const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; };
  u.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  u.peak_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  return u;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of `runs` runs of each side, interleaved so both see the same
// machine state, after one run of each to warm the page cache.
std::pair<Usage, Usage> side_by_side(int runs, const std::function<Usage()>& engine, const std::function<Usage()>& other) {
  engine();
  other();
  std::vector<double> ew, ec, em, gw, gc, gm;
  for (int i = 0; i < runs; ++i) {
    Usage e = engine(), g = other();
    ew.push_back(e.wall_ms), ec.push_back(e.cpu_ms), em.push_back(e.peak_mb);
    gw.push_back(g.wall_ms), gc.push_back(g.cpu_ms), gm.push_back(g.peak_mb);
  }
  return {{median(ew), median(ec), median(em)}, {median(gw), median(gc), median(gm)}};
}

void report(const char* name, const char* cores, const Usage& e, const Usage& g, double wall_target) {
  std::printf("%-18s %-8s wall %7.1f / %7.1f ms = %.2fx (<= %.1fx)   cpu %7.1f / %7.1f ms = %.2fx (<= 1.5x)   "
              "peak %6.1f / %6.1f MB = %.2fx (<= 1.0x)\n",
              name, cores, e.wall_ms, g.wall_ms, e.wall_ms / g.wall_ms, wall_target, e.cpu_ms, g.cpu_ms,
              e.cpu_ms / g.cpu_ms, e.peak_mb, g.peak_mb, e.peak_mb / g.peak_mb);
}

core::DiffModel must(core::CoreResult<core::DiffModel> model) {
  if (!model.ok()) {
    std::fprintf(stderr, "engine failed: %s\n", core::core_error_message(model.error()).c_str());
    std::exit(1);
  }
  return std::move(model).value();
}

// The engine's side of each measured diff, and git's: the same change with
// the same rename detection (renames, no copies, 50% similarity) and three
// lines of context, all output written to /dev/null. git writes a patch; the
// engine builds its model (language keys and emphasis included) and writes
// its JSON. git's working-tree diff leaves out the ten small untracked files
// that the engine lists.
struct DiffKind {
  const char* name;
  const char* arg;
  std::vector<std::string> git;
};
const DiffKind kKinds[] = {
    {"range diff", "range", {"git", "diff", "-M", "main...feature"}},
    {"commit diff", "commit", {"git", "show", "-M", "--format=", "feature~1"}},
    {"working-tree diff", "work", {"git", "diff", "-M", "HEAD"}},
};

core::CoreResult<core::DiffModel> engine_diff(const std::string& root, std::string_view kind) {
  if (kind == "range") return core::diff_range(root, "main", "feature");
  if (kind == "commit") return core::diff_commit(root, "feature~1");
  return core::diff_working_tree(root);
}

// The diff's JSON written to stdout as its files are finished, as git writes
// its patch.
int run(const fs::path& dir, std::string_view kind) {
  const std::string root = dir.string() + "/";
  bool written = true;
  const core::JsonSink out = [&](std::string_view piece) {
    written &= std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  };
  core::CoreResult<Ok> done = kind == "range"    ? core::write_range_diff(root, "main", "feature", out)
                                    : kind == "commit" ? core::write_commit_diff(root, "feature~1", out)
                                                       : core::write_working_tree_diff(root, out);
  if (!done.ok()) {
    std::fprintf(stderr, "engine failed: %s\n", core::core_error_message(done.error()).c_str());
    return 1;
  }
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                     : std::thread::hardware_concurrency();
}

// A one-commit diff as the running program makes it for `commit_diff`: the
// model and its JSON text, p50 and p90 over many runs after a few to warm up.
void warm_commit_diff(const std::string& root) {
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < 205; ++i) {
    double t = seconds([&] { bytes = core::commit_diff_wire(root, "feature")->text.size(); });
    if (i >= 5) ms.push_back(t * 1000);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("commit_diff, one 3-file commit, warm process: p50 %.2f ms, p90 %.2f ms (p50 <= 5 ms)   (%zu bytes of JSON)\n",
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], bytes);
}

int measure(const fs::path& dir, int runs) {
  const std::string root = dir.string() + "/";
  std::printf("cores: %u usable of %u\n", usable_cores(), std::thread::hardware_concurrency());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  struct Pin {
    const char* label;
    std::string cpus;
    double wall_target;
  };
  const std::string all = std::to_string(usable_cores()) + " cores";
  for (const Pin& pin : {Pin{all.c_str(), {}, 0.8}, Pin{"2 cores", "0,1", 1.0}}) {
    for (const DiffKind& kind : kKinds) {
      auto [e, g] = side_by_side(
          runs, [&] { return run_child(dir, {self, "run", dir.string(), kind.arg}, pin.cpus); },
          [&] { return run_child(dir, kind.git, pin.cpus); });
      report(kind.name, pin.label, e, g, pin.wall_target);
    }
  }
  for (const DiffKind& kind : kKinds) {
    core::DiffModel m = must(engine_diff(root, kind.arg));
    std::printf("%s: %zu files, +%u -%u lines, %zu bytes of JSON\n", kind.name, m.files.size(), m.total_adds,
                m.total_dels, core::to_json_text(m).size());
  }
  warm_commit_diff(root);
  if (std::getenv("BENCH_BREAKDOWN")) {
    for (int i = 0; i < 2; ++i) {
      core::CoreResult<core::DiffModel> m = core::DiffModel{};
      double d = seconds([&] { m = core::diff_range(root, "main", "feature"); });
      nlohmann::ordered_json j;
      double tj = seconds([&] { j = core::to_json(*m); });
      std::string text;
      double td = seconds([&] { text = j.dump(); });
      double tf = seconds([&] { j = nullptr; });
      double tt = seconds([&] { text = core::to_json_text(*m); });
      std::printf("breakdown: to_json_text %.0f ms\n", tt * 1000);
      double tm = seconds([&] { m = core::DiffModel{}; });
      std::printf("breakdown: model %.0f ms, to_json %.0f ms, dump %.0f ms, free json %.0f ms, free model %.0f ms\n",
                  d * 1000, tj * 1000, td * 1000, tf * 1000, tm * 1000);
    }
  }

  size_t bytes = 0;
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(seconds([&] { bytes = core::to_json(*core::read_commits(root, 50, std::nullopt)).dump().size(); }));
    theirs.push_back(seconds([&] { git(dir, {"log", "--topo-order", "-50"}); }));
  }
  std::printf("list_commits (50)  engine %.1f ms, git %.1f ms   (%zu bytes of JSON)\n", median(ours) * 1000,
              median(theirs) * 1000, bytes);
  return 0;
}

// One file of long lines, every one rewritten (new words on every line):
// the emphasis of the whole file is bounded by its work budget, not by the
// number of such lines.
std::string rewritten_line(std::mt19937& rng, int words) {
  std::string s;
  for (int w = 0; w < words; ++w) s += (w ? " " : "") + std::to_string(rng() % 100000);
  return s;
}

int emphasis(int pairs, int words) {
  std::mt19937 rng(7);
  std::vector<core::DiffLine> lines;
  for (core::LineKind kind : {core::LineKind::Del, core::LineKind::Add}) {
    for (int i = 0; i < pairs; ++i) {
      core::DiffLine l;
      l.kind = kind;
      l.content = rewritten_line(rng, words);
      lines.push_back(std::move(l));
    }
  }
  int with_spans = 0;
  uint64_t left = core::kFileWorkBudget;
  double t = seconds([&] { core::emphasize_hunk(lines, left); });
  for (int i = 0; i < pairs; ++i) with_spans += !lines[static_cast<size_t>(i)].emphasis.empty();
  std::printf("emphasis of %d rewritten lines of %d words: %8.1f ms (<= 1000 ms), %d pairs with spans, %llu of %llu "
              "token steps\n",
              pairs, words, t * 1000, with_spans, static_cast<unsigned long long>(core::kFileWorkBudget - left),
              static_cast<unsigned long long>(core::kFileWorkBudget));
  return 0;
}

// A repository whose working tree rewrites every line of one file of
// `lines` lines of `words` words: the file `working_tree_diff` must still
// answer quickly.
int rewritten(const fs::path& dir, int lines, int words) {
  std::mt19937 rng(11);
  fs::create_directories(dir);
  git(dir, {"init", "-q", "-b", "main"});
  std::string before, after;
  for (int l = 0; l < lines; ++l) before += rewritten_line(rng, words) + "\n";
  for (int l = 0; l < lines; ++l) after += rewritten_line(rng, words) + "\n";
  write(dir / "wall.txt", before);
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "base"});
  write(dir / "wall.txt", after);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "emphasis")
    return emphasis(argc > 2 ? std::atoi(argv[2]) : 1500, argc > 3 ? std::atoi(argv[3]) : 1500);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_core generate|measure|run|profile DIR ...\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "generate") {
    generate(argv[2]);
    return 0;
  }
  if (mode == "rewritten") return rewritten(argv[2], argc > 3 ? std::atoi(argv[3]) : 1500, argc > 4 ? std::atoi(argv[4]) : 1500);
  if (mode == "profile") {  // the engine alone, for perf
    const std::string what = argc > 3 ? argv[3] : "model";
    const std::string root = std::string(argv[2]) + "/";
    size_t n = 0;
    if (what == "small") {
      for (int i = 0; i < 200; ++i) n += core::to_json_text(must(core::diff_commit(root, "feature"))).size();
      return n == 1;
    }
    auto m = core::diff_range(root, "main", "feature");
    for (int i = 0; i < 3; ++i) {
      if (what == "model") m = core::diff_range(root, "main", "feature");
      if (what == "work") m = core::diff_working_tree(root);
      if (what == "text") n += core::to_json_text(*m).size();
      if (what == "json") n += core::to_json(*m).dump().size();
    }
    return n == 1;
  }
  if (mode == "measure") return measure(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
  if (mode == "run" && argc > 3) return run(argv[2], argv[3]);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

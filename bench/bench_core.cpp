// Benchmark of the repository and diff engine against the git command.
//   bench_core generate DIR   builds a large repository (history, a big
//                             branch diff with renames, long lines and binary
//                             files, and a dirty working tree)
//   bench_core measure DIR [RUNS]  times the engine and git side by side
//                             (BENCH_BREAKDOWN=1 also splits the range diff
//                             into model, ordered_json tree, dump and text)
//   bench_core profile DIR model|work|text|json  the engine alone, for perf
//   bench_core emphasis [PAIRS]  emphasis of one file of long rewritten lines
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

#include "core/diff.h"
#include "core/repo.h"
#include "core/platform/process.h"

namespace fs = std::filesystem;
using namespace tavro;

namespace {

constexpr int kFiles = 2600;
constexpr int kChangedOnBranch = 2100;
constexpr int kChangedInWorkTree = 2100;
constexpr int kRenames = 120;
constexpr int kBinaries = 6;
constexpr int kLongLineFiles = 20;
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

// Rewrites about a third of the lines: word edits, insertions and deletions.
std::string edit(const std::string& text, std::mt19937& rng) {
  std::string out;
  for (const std::string& line : lines_of(text)) {
    switch (rng() % 9) {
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
  for (int b = 0; b < kBinaries / 2; ++b) write(dir / ("assets/blob" + std::to_string(b) + ".bin"), binary_blob(rng, 65536));
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "feature work"});

  git(dir, {"checkout", "-q", "main"});
  write(dir / "MAIN_ONLY.md", "main moved on\n");
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "main moves on"});
  git(dir, {"checkout", "-q", "feature"});

  // A dirty working tree of similar size: half staged, half not, a few untracked.
  for (int k = 0; k < kChangedInWorkTree; ++k) {
    int i = (k * 7 + 3) % (kFiles - kRenames);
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

// Median of `runs` timings, the two sides interleaved so both see the same
// machine state.
std::pair<double, double> side_by_side(int runs, const std::function<void()>& engine, const std::function<void()>& other) {
  std::vector<double> a, b;
  engine();  // warm the page cache and the object caches once
  other();
  for (int i = 0; i < runs; ++i) {
    a.push_back(seconds(engine));
    b.push_back(seconds(other));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2]};
}

void report(const char* name, std::pair<double, double> t, size_t bytes) {
  std::printf("%-22s engine %8.1f ms   git %8.1f ms   ratio %.2fx   (%zu bytes of JSON)\n", name, t.first * 1000,
              t.second * 1000, t.first / t.second, bytes);
}

int measure(const fs::path& dir, int runs) {
  const std::string root = dir.string() + "/";
  size_t bytes = 0;
  auto engine_json = [&](auto produce) {
    return [&, produce] {
      auto model = produce();
      if (!model.ok()) {
        std::fprintf(stderr, "engine failed: %s\n", core::core_error_message(model.error()).c_str());
        std::exit(1);
      }
      bytes = core::to_json_text(*model).size();
    };
  };
  auto git_cmd = [&](std::vector<std::string> args) { return [&dir, args] { git(dir, args); }; };

  std::printf("cores: %u\n", std::thread::hardware_concurrency());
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
  auto range = engine_json([&] { return core::diff_range(root, "main", "feature"); });
  auto t = side_by_side(runs, range, git_cmd({"diff", "-M", "main...feature"}));
  report("range diff", t, bytes);
  {
    auto m = core::diff_range(root, "main", "feature");
    std::printf("  %zu files, +%u -%u lines\n", m->files.size(), m->total_adds, m->total_dels);
  }

  auto work = engine_json([&] { return core::diff_working_tree(root); });
  t = side_by_side(runs, work, git_cmd({"diff", "-M", "HEAD"}));
  report("working-tree diff", t, bytes);
  {
    auto m = core::diff_working_tree(root);
    std::printf("  %zu files, +%u -%u lines\n", m->files.size(), m->total_adds, m->total_dels);
  }

  auto commits = [&] {
    auto list = core::read_commits(root, 50, std::nullopt);
    bytes = core::to_json(*list).dump().size();
  };
  t = side_by_side(runs, commits, git_cmd({"log", "--topo-order", "-50"}));
  report("list_commits (50)", t, bytes);
  return 0;
}

// One file of long lines, every one rewritten: the emphasis of the whole file
// is bounded by its work budget, not by the number of such lines.
int emphasis(int pairs) {
  std::mt19937 rng(7);
  std::vector<core::DiffLine> lines;
  for (core::LineKind kind : {core::LineKind::Del, core::LineKind::Add}) {
    for (int i = 0; i < pairs; ++i) {
      core::DiffLine l;
      l.kind = kind;
      for (int w = 0; w < 3000; ++w) l.content += (w ? " " : "") + std::to_string(rng() % 100000);
      lines.push_back(std::move(l));
    }
  }
  int with_spans = 0;
  double t = seconds([&] { core::emphasize_hunk(lines); });
  for (int i = 0; i < pairs; ++i) with_spans += !lines[static_cast<size_t>(i)].emphasis.empty();
  std::printf("emphasis of %d rewritten lines of 3000 words: %8.1f ms, %d pairs with spans\n", pairs, t * 1000,
              with_spans);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "emphasis") return emphasis(argc > 2 ? std::atoi(argv[2]) : 200);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_core generate|measure DIR [RUNS]\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "generate") {
    generate(argv[2]);
    return 0;
  }
  if (mode == "profile") {  // the engine alone, for perf
    const std::string what = argc > 3 ? argv[3] : "model";
    auto m = core::diff_range(std::string(argv[2]) + "/", "main", "feature");
    size_t n = 0;
    for (int i = 0; i < 3; ++i) {
      if (what == "model") m = core::diff_range(std::string(argv[2]) + "/", "main", "feature");
      if (what == "work") m = core::diff_working_tree(std::string(argv[2]) + "/");
      if (what == "text") n += core::to_json_text(*m).size();
      if (what == "json") n += core::to_json(*m).dump().size();
    }
    return n == 1;
  }
  if (mode == "measure") return measure(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

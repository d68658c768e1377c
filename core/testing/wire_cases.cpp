/*
 * Holds a table of small named repository changes and the helpers that read and write their golden
 * files. A case commits a starting state and then, except for the empty one, changes the work tree
 * without committing, so the working-tree diff shows just that change. The two reload cases start
 * from the same commit and differ in one file, which lets a test step from the first to the
 * second. Golden files are handled as raw bytes, since they are compared exactly.
 */
#include "core/testing/wire_cases.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavro::testing {
namespace fs = std::filesystem;

namespace {

// Two files changed; `second` is the changed one's new text.
void two_changed(GitRepo& repo, const std::string& second) {
  repo.write("keep.txt", "alpha\nbeta\ngamma\n");
  repo.write("edit.txt", "one\ntwo\nthree\n");
  repo.commit_all("first");
  // This edit is the same in both reload cases, so between them only edit.txt differs.
  repo.write("keep.txt", "alpha\nbeta changed\ngamma\n");
  repo.write("edit.txt", second);
}

// Shared by the "reload-b" case and reload_a_to_b, so that both ways end in the same bytes.
const char* const kReloadB = "one\ntwo edited again\nthree\nfour\n";

}  // namespace

void reload_a_to_b(GitRepo& repo) { repo.write("edit.txt", kReloadB); }

const std::vector<WireCase>& wire_cases() {
  // Built on the first call and kept until the program ends, so references to the cases stay
  // valid.
  static const std::vector<WireCase> cases = {
      {"modified",
       [](GitRepo& repo) {
         repo.write("src/app.ts", "export const limit = 10;\nconst name = 'tavro';\nfunction f() {}\n");
         repo.commit_all("first");
         repo.write("src/app.ts", "export const limit = 20;\nconst name = 'tavro';\nfunction f() {}\nf();\n");
       }},
      {"added",
       [](GitRepo& repo) {
         repo.write("README.md", "# repo\n");
         repo.commit_all("first");
         // Never added to the index, so this new file is untracked when the diff is taken.
         repo.write("notes.md", "first note\nsecond note\n");
       }},
      {"deleted",
       [](GitRepo& repo) {
         repo.write("old.py", "def old():\n    return 1\n");
         repo.write("README.md", "# repo\n");
         repo.commit_all("first");
         repo.remove("old.py");
       }},
      {"renamed",
       [](GitRepo& repo) {
         repo.write("lib/a.rs", "fn one() {}\nfn two() {}\nfn three() {}\nfn four() {}\nfn five() {}\n");
         repo.commit_all("first");
         repo.git({"mv", "lib/a.rs", "lib/b.rs"});
         // Four of the five lines stay the same, which keeps the two files similar enough to pair
         // as a rename.
         repo.write("lib/b.rs", "fn one() {}\nfn two() {}\nfn three() {}\nfn four() {}\nfn five() { 5 }\n");
       }},
      {"binary",
       [](GitRepo& repo) {
         // The length is given because a plain literal would end at the zero byte, and that byte
         // is what makes Git treat the file as binary.
         repo.write("image.bin", std::string("PNG\0\x01\x02\x03", 7));
         repo.commit_all("first");
         repo.write("image.bin", std::string("PNG\0\x04\x05\x06\x07", 8));
       }},
      {"typechange",
       [](GitRepo& repo) {
         repo.write("target.txt", "the target\n");
         fs::create_symlink("target.txt", repo.dir() / "link");
         repo.commit_all("first");
         // The link has to go first: writing to it would follow it and change target.txt instead.
         repo.remove("link");
         repo.write("link", "now a file\n");
       }},
      {"non-ascii",
       [](GitRepo& repo) {
         // The literal is split before "e" because e is a hex digit and would be read as part of
         // the \x9f escape.
         repo.write("i18n/gr\xc3\xbc\xc3\x9f" "e.txt", "hello\n");
         repo.commit_all("first");
         // Text beyond ASCII, a character beyond the first plane, and text
         // that reads like the escape of half a surrogate pair.
         repo.write("i18n/gr\xc3\xbc\xc3\x9f" "e.txt",
                    "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80 \xe2\x80\x94 caf\xc3\xa9\nsay(\"\\ud800\")\n");
       }},
      {"no-hunks",
       [](GitRepo& repo) {
         repo.write("run.sh", "echo run\n");
         repo.commit_all("first");
         // Only the mode changes and the text stays equal, so the file is in the diff without a
         // hunk.
         fs::permissions(repo.dir() / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
       }},
      {"empty",
       [](GitRepo& repo) {
         repo.write("a.txt", "a\n");
         repo.commit_all("first");
       }},
      {"reload-a", [](GitRepo& repo) { two_changed(repo, "one\ntwo edited\nthree\n"); }},
      {"reload-b", [](GitRepo& repo) { two_changed(repo, kReloadB); }},
  };
  return cases;
}

fs::path wire_golden_dir() { return fs::path(TAVRO_SOURCE_DIR) / "core" / "testdata" / "wire"; }

bool writing_golden() {
  const char* v = std::getenv("TAVRO_WRITE_GOLDEN");
  // Just "1" turns writing on; "0", "true" or an empty value leaves the tests checking.
  return v && std::string(v) == "1";
}

std::optional<std::string> read_golden(const std::string& file) {
  std::ifstream in(wire_golden_dir() / file, std::ios::binary);
  // An empty file gives an empty string, so nullopt is kept for one that cannot be opened.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_golden(const std::string& file, const std::string& text) {
  fs::create_directories(wire_golden_dir());
  std::ofstream out(wire_golden_dir() / file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + (wire_golden_dir() / file).string());
}

}  // namespace tavro::testing

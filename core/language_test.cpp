/*
 * Runs detect_language over one table of paths and compares each answer with the language key
 * expected, or with none. The paths are plain text, so no file has to exist. A new rule is covered
 * by adding a row; the path in the failure message tells which row broke.
 */
#include "core/language.h"

#include <gtest/gtest.h>

namespace tavro::core {
namespace {

// A known whole name wins over the extension: "BUILD.bazel" is starlark while "x.bazel" is none.
// Otherwise only the last extension counts, so "types.d.ts" is ts.
TEST(Language, WholeNamesThenLastExtension) {
  struct Case {
    const char* path;
    const char* lang;  // nullptr: none
  } cases[] = {
      {"Makefile", "make"},
      {"MAKEFILE", "make"},
      {"src/GNUmakefile", "make"},
      {"makefile.am", nullptr},
      {".env", "dotenv"},
      {".envrc", "dotenv"},
      {".env.local", nullptr},
      {"env.sample", nullptr},
      {"app.env", "dotenv"},
      {"BUILD", "starlark"},
      {"WORKSPACE", "starlark"},
      {"BUILD.bazel", "starlark"},
      {"x.bazel", nullptr},
      {"nginx.conf", "nginx"},
      {"site.conf", nullptr},
      {"main.RS", "rust"},
      {"main.Rs", "rust"},
      {"a.h", "c"},
      {"a.hpp", "cpp"},
      {"a.m", "objectivec"},
      {"a.mm", "objectivecpp"},
      {"a.v", "verilog"},
      {"a.r", "r"},
      {"shader.comp", "glsl"},
      {"shader.vert", "glsl"},
      {"shader.frag", "glsl"},
      {"shader.geom", "glsl"},
      {"project.code-workspace", "jsonc"},
      {".vert", nullptr},
      {"README", nullptr},
      {"Dockerfile.dev", nullptr},
      {"Dockerfile", "dockerfile"},
      {"docs/CMakeLists.txt", "cmake"},
      {"archive.tar.gz", nullptr},
      {"types.d.ts", "ts"},
      {"build.gradle.kts", "kotlin"},
      {"docker-compose.yml", "yaml"},
      {"Justfile", "just"},
      {"views/page.html.erb", "erb"},
      {"", nullptr},
      {"/", nullptr},
      {"dir/..", nullptr},
      {"..", nullptr},
      {"trailing.", nullptr},
      {"src\\win\\main.go", "go"},
      {"src/lib.rs/", "rust"},
      {"caf\xC3\xA9.py", "python"},
      {"bad\xFF.py", nullptr},
  };
  for (const auto& c : cases) {
    auto got = detect_language(c.path);
    // A string_view must not be built from a null pointer, so rows without a language compare with
    // nullopt.
    if (c.lang)
      EXPECT_EQ(got, std::optional<std::string_view>(c.lang)) << c.path;
    else
      EXPECT_EQ(got, std::nullopt) << c.path;
  }
}

}  // namespace
}  // namespace tavro::core

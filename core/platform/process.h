#pragma once
// Child processes: always an argv array, never a shell.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/result.h"
#include "core/platform/text_limit.h"

namespace tavro::process {

struct Command {
  std::string program;  // a path, or a bare name looked up on PATH
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  // Changes to the inherited environment: a value sets, nullopt removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Without one, run() waits as long as the child takes.
  std::optional<std::chrono::milliseconds> timeout;
  // Once the child has exited, its pipes are read for at most this long more
  // (a grandchild may hold them open) and the time-out no longer applies;
  // without one, they are read until they close or the time-out.
  std::optional<std::chrono::milliseconds> read_after_exit = std::nullopt;
  // Of each output stream the first this many bytes are kept; the rest is
  // read and dropped, so a chatty child neither blocks nor fills our memory.
  std::size_t keep_at_most = kTextLimit;
};

struct Output {
  int exit_code = -1;  // -1 when the child ended by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;  // at most Command::keep_at_most bytes of each
  std::string err;
  bool success() const { return !timed_out && signal == 0 && exit_code == 0; }
};

// Runs the command with standard input on /dev/null and both output pipes
// drained together. The child leads its own process group; on time-out the
// whole group is killed (grandchildren too) and run() returns what was read
// with timed_out set. The time-out applies while the child runs, also when it
// has closed its pipes. Fails with the cause (strerror text) when it cannot
// start.
Result<Output> run(const Command& cmd);

// What a detached program's standard streams are: /dev/null, or ours.
enum class Streams { Null, Inherit };

// Starts the command in a new session without waiting for it; a background
// thread reaps it so no zombie is left.
Status<> spawn_detached(const Command& cmd, Streams streams = Streams::Null);

// Every PATH entry joined with `name` that is an executable regular file, in
// PATH order (an empty entry means ".").
std::vector<std::filesystem::path> find_in_path(std::string_view name);

}  // namespace tavro::process

// tavro-cmd: one run of the desktop back end without its window. Reads
// `NAME JSON-ARGS` lines on standard input and answers each on one line;
// events the back end emits are printed as they happen.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/commands/dispatch.h"
#include "app/commands/startup.h"
#include "app/host/host.h"

namespace {

using tavro::Ok;
using tavro::Status;
using Json = nlohmann::ordered_json;

constexpr const char* kHelp =
    "usage: tavro-cmd [--help]\n"
    "Runs the Tavro back end without its window, as one run of the program.\n"
    "Each input line is NAME JSON-ARGS (the arguments may be left out: {}).\n"
    "Each call is answered on one line: OK <json> or ERR <text> (line breaks in\n"
    "the text written as \\n). Loop commands answer before the next line is read;\n"
    "task commands answer when they finish, so answers may come in another order\n"
    "than the requests. Emitted events appear as EVENT <name> <json>.\n"
    "At the end of input tavro-cmd waits for every answer, then exits 0.\n"
    "Start-up failures (the inbox cannot be opened) exit 101 with the message.\n";

// One writer for stdout, so lines from the reader, the workers and the watch
// threads never interleave.
class Output {
 public:
  // The whole line is written and flushed under one lock, so a program reading through a pipe gets
  // it at once. `body` must hold no line break, or one answer would look like two.
  void line(std::string_view head, std::string_view body) {
    std::lock_guard lock(mutex_);
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fputc(' ', stdout);
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Invalid UTF-8 is replaced and not thrown on, and the indent of -1 keeps the result on one line.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Escapes only line feeds and carriage returns; backslashes pass through unchanged. An error of
// two lines, "a" and "b", comes out as a\nb.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The host of this run: events go to stdout; there is no window to act on.
class CmdHost final : public tavro::host::Host {
 public:
  // The non-blocking flag lets run_posted() be called when nothing was posted: its read fails at
  // once and does not hang. The close-on-exec flag keeps the descriptor out of programs the back
  // end starts.
  explicit CmdHost(Output& out) : out_(out), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CmdHost() override { ::close(wake_); }

  Status<> emit(const std::string& event, const Json& payload) override {
    out_.line("EVENT", event + " " + dump(payload));
    return Ok{};
  }
  Status<> unminimize() override { return Ok{}; }
  Status<> show() override { return Ok{}; }
  Status<> set_focus() override { return Ok{}; }

  void post_to_event_loop(std::function<void()> fn) override {
    {
      // The work is queued before the wake-up is written, so a reader woken by it finds the work
      // there.
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(fn));
    }
    // An eventfd takes eight-byte writes and adds them up, so several posts before a read make a
    // single wake-up.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }

  int wake_fd() const { return wake_; }

  // Runs what was posted, on the reader (event-loop) thread.
  void run_posted() {
    // Reading resets the counter, and it comes before the queue is emptied: work posted after the
    // read makes the descriptor readable again, so the next poll() cannot miss it.
    uint64_t count;
    [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
    for (;;) {
      std::function<void()> fn;
      {
        // The lock is held just to take one item. The work runs outside it and may post more,
        // which this same loop then picks up.
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        fn = std::move(posted_.front());
        posted_.pop_front();
      }
      tavro::host::run_posted_work(fn);
    }
  }

 private:
  Output& out_;
  int wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// Calls not yet answered, so the end of input can wait for them.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) zero_.notify_all();
  }
  bool none() {
    std::lock_guard lock(mutex_);
    return count_ == 0;
  }
  // Returns as soon as the count is zero, or after `d` at the latest, so the caller has to check
  // none() again.
  void wait_for(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    zero_.wait_for(lock, d, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  long count_ = 0;
};

// Splits at the first blank: `open_repo {"path":"/r"}` gives the name open_repo and the rest as
// JSON. Empty lines and lines starting with # get no answer. A line that is handled gets one, now
// or later from another thread.
void handle_line(tavro::commands::AppState& app, Output& out, Outstanding& pending,
                 std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] == '#') return;
  line.remove_prefix(start);
  std::size_t end = line.find_first_of(" \t");
  std::string name(line.substr(0, end));
  std::string_view rest = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);

  Json args = Json::object();
  if (rest.find_first_not_of(" \t") != std::string_view::npos) {
    // With exceptions off, bad JSON gives a discarded value. That case is answered before
    // pending.add(), so there is no count to undo.
    args = Json::parse(rest, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      out.line("ERR", "could not read the arguments of " + name + " as JSON");
      return;
    }
  }
  // Counted before dispatch, because a worker may answer before dispatch_command returns, and
  // done() would then take the count below zero.
  pending.add();
  bool handled = tavro::commands::dispatch_command(
      app, name, std::move(args), [&out, &pending](tavro::commands::Answer answer) {
        if (answer.ok()) out.line("OK", std::move(answer).value().dump());
        else out.line("ERR", one_line(answer.error()));
        // Marked done after its line is printed, so a count of zero means the answers are already
        // on stdout.
        pending.done();
      });
  // An unknown name is answered here, and this branch balances the add() above itself.
  if (!handled) {
    out.line("ERR", one_line(tavro::commands::command_not_found(name)));
    pending.done();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument already decides the run: help exits 0 and anything else exits 2, both
  // before the back end starts.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    std::fprintf(stderr, "tavro-cmd: unknown argument %s (see --help)\n", argv[i]);
    return 2;
  }

  // Declared in this order because the host keeps a reference to `out`, and the application state
  // is started on the host.
  Output out;
  CmdHost host(out);
  auto app = tavro::commands::start_app_state(host);
  // The framework runs the setup hook once the loop is ready; here that is now.
  tavro::commands::run_setup_hook(*app);

  Outstanding pending;
  std::string buffer;
  char chunk[64 * 1024];
  bool input_open = true;
  while (input_open) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {host.wake_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Posted work goes first, so it is not held up behind a long batch of input lines.
    if (fds[1].revents & POLLIN) host.run_posted();
    // A closed pipe may report POLLHUP without POLLIN; reading in that case too lets the end of
    // input be noticed.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        input_open = false;
        // A last line without a line break still counts as a request.
        if (!buffer.empty()) handle_line(*app, out, pending, buffer);
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      // Handles the complete lines and keeps the tail. With "a\nb\nc" buffered, `from` goes 0, 2,
      // 4, and erasing four characters leaves "c" for the next read.
      std::size_t from = 0;
      for (std::size_t nl; (nl = buffer.find('\n', from)) != std::string::npos; from = nl + 1)
        handle_line(*app, out, pending, std::string_view(buffer).substr(from, nl - from));
      buffer.erase(0, from);
    }
  }

  // Keep serving the loop until every call has its answer.
  while (!pending.none()) {
    // Answers may depend on posted work, and this wait does not watch the wake descriptor, so it
    // is cut into 20 ms slices with the queue served in between.
    host.run_posted();
    pending.wait_for(std::chrono::milliseconds(20));
  }
  // The last call may have posted work just before its answer was counted, so the queue is emptied
  // once more.
  host.run_posted();
  // Ended explicitly while `pending`, `host` and `out` still exist; left to scope exit, `pending`
  // would be destroyed before the application state.
  app.reset();
  return 0;
}

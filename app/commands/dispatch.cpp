#include "app/commands/dispatch.h"

#include <cstdio>
#include <cstring>

#include "app/commands/app_state.h"
#include "app/commands/command_glue.h"

namespace tavro::commands {

const Command* find_command(std::string_view name);  // command_table.cpp

namespace glue {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return s;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command).append(" missing required key ").append(key);
  return s;
}

Result<Lookup, std::string> lookup(const Args& args, std::string_view command, std::string_view key) {
  if (std::holds_alternative<Bytes>(args)) {
    std::string s = "command ";
    s.append(command).append(" expected a value for key ").append(key).append(
        " but the IPC call used a bytes payload");
    return fail(std::move(s));
  }
  const Json& obj = std::get<Json>(args);
  if (!obj.is_object()) return Lookup{};
  auto it = obj.find(key);
  if (it == obj.end()) return Lookup{};
  return Lookup{&*it};
}

}  // namespace glue

namespace {

// A value goes to the page as one string, and the web engine ends the whole
// program on a string that is too long: such an answer becomes an error that
// names its size. The tree is written out here once; the hosts send the text.
Answer within_limit(const Command& c, const AppState& app, Answer a) {
  if (!a.ok()) return a;
  Value& v = a.value();
  if (!v.is_encoded()) v = Value::encoded(std::move(v).dump());
  const std::size_t size = v.encoded_size();
  if (size <= app.answer_limit) return a;
  std::string s = "the answer of ";
  s.append(c.name).append(" is too large to show: ").append(size_text(size));
  s.append(", above the limit of ").append(size_text(app.answer_limit));
  return fail(std::move(s));
}

// Runs the glue; whatever the body throws still answers (with its text).
Answer run_guarded(const Command& c, AppState& app, const Args& args) {
  try {
    return within_limit(c, app, c.run(app, c.name, args));
  } catch (const std::exception& e) {
    return fail(std::string(e.what()));
  } catch (...) {
    return fail(std::string("command ") + std::string(c.name) + " failed with an unknown exception");
  }
}

void answer(const Reply& reply, Answer a) {
  try {
    reply(std::move(a));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavro: answering a command failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tavro: answering a command failed\n");
  }
}

}  // namespace

void run_command(const Command& c, AppState& app, Args args, Reply reply) {
  if (c.runs == Runs::loop) {
    answer(reply, run_guarded(c, app, args));
    return;
  }
  ThreadPool& pool = c.pool == Pool::agents ? app.agent_pool : c.pool == Pool::watches ? app.watch_pool : app.pool;
  pool.post([&c, &app, args = std::move(args), reply = std::move(reply)] {
    if (app.closing.load()) return;  // the window is gone
    answer(reply, run_guarded(c, app, args));
  });
}

bool dispatch_command(AppState& app, std::string_view name, Args args, Reply reply) {
  const Command* c = find_command(name);
  if (!c) return false;
  run_command(*c, app, std::move(args), std::move(reply));
  return true;
}

std::string command_not_found(std::string_view name) {
  std::string s = "Command ";
  s.append(name).append(" not found");
  return s;
}

bool is_command(std::string_view name) { return find_command(name) != nullptr; }

Runs runs_on(std::string_view name) {
  const Command* c = find_command(name);
  return c ? c->runs : Runs::task;
}

}  // namespace tavro::commands

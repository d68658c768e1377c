#pragma once
// The glue that is the same for every command apart from its arguments, its
// thread and its result type: read the arguments by key in table order, run
// the body, encode its value, answer once. A row of the table is one line:
//
//   task<&list_commits, Str<"root">, U64<"limit">, OptStr<"cursor">>("list_commits"),
//   loop<&import_theme, Str<"name">>("import_nvim_theme"),
//   agent_task<&agent_connect>("agent_connect"),
//
// A body takes the decoded arguments in that order, optionally preceded by
// `AppState&` for the injected state. It returns `Result<T, std::string>`
// (the error text is the rejection, unchanged), `Status<>`, a plain value
// (never fails) or nothing; the value is encoded by `encode_value` below.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands/dispatch.h"
#include "core/diff_wire.h"
#include "core/platform/json_text.h"

namespace tavro::commands {

// A key as a template argument: Str<"root">.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace glue {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// Step 1 of reading one argument: the value under `key` (null when the key
// is absent), or the bytes-payload reason.
struct Lookup {
  const Json* value = nullptr;
};
Result<Lookup, std::string> lookup(const Args& args, std::string_view command, std::string_view key);
std::string missing_key(std::string_view command, std::string_view key);

}  // namespace glue

// Argument kinds. Each names its key and reads a present value.
template <Key K>
struct Str {
  using type = std::string;
  static constexpr std::string_view key = K.view();
  static constexpr bool optional = false;
  static Result<type, std::string> read(const Json& v) { return json_text::read_text(v); }
};

template <Key K>
struct OptStr {
  using type = std::optional<std::string>;
  static constexpr std::string_view key = K.view();
  static constexpr bool optional = true;
  static Result<type, std::string> read(const Json& v) { return json_text::read_optional_text(v); }
};

template <Key K>
struct U64 {
  using type = uint64_t;
  static constexpr std::string_view key = K.view();
  static constexpr bool optional = false;
  static Result<type, std::string> read(const Json& v) { return json_text::read_u64(v); }
};

// A record read by its own reader: `Result<T, std::string> reader(const Json&)`.
template <Key K, class T, Result<T, std::string> (*Reader)(const Json&)>
struct Record {
  using type = T;
  static constexpr std::string_view key = K.view();
  static constexpr bool optional = false;
  static Result<type, std::string> read(const Json& v) { return Reader(v); }
};

// Encoding a body's value: the type's own `to_json(v)` (found by argument-
// dependent lookup) when it has one, else optionals, lists and plain values.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
Json encode(const T& v) {
  if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else if constexpr (std::is_same_v<T, Ok>) {
    return nullptr;
  } else if constexpr (requires { { to_json(v) } -> std::convertible_to<Json>; }) {
    return to_json(v);
  } else if constexpr (is_optional<T>::value) {
    return v ? encode(*v) : Json(nullptr);
  } else if constexpr (is_vector<T>::value && !std::is_same_v<T, std::vector<uint8_t>>) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(encode(e));
    return out;
  } else {
    return Json(v);
  }
}

// A body's value as the answer. A diff goes as the text its writer made,
// without a tree, each file's hunk list a stretch the page reads only when
// it shows the file.
template <class T>
Value encode_value(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, core::DiffWire>) {
    D wire = std::forward<T>(v);
    return Value::encoded(std::move(wire.text), std::move(wire.hunk_lists));
  } else {
    return encode(v);
  }
}

namespace glue {

template <class R>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T, std::string>> : std::true_type {};

// The body's outcome as the answer; an encoder failure becomes the rejection.
template <class R>
Answer to_answer(R&& r) {
  using D = std::decay_t<R>;
  if constexpr (is_result<D>::value) {
    if (!r.ok()) return fail(std::string(r.error()));
    return encode_value(std::forward<R>(r).value());
  } else {
    return encode_value(std::forward<R>(r));
  }
}

template <auto Body, class... A>
Answer call_body(AppState& app, A&&... a) {
  using F = decltype(Body);
  if constexpr (std::is_invocable_v<F, AppState&, A...>) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, AppState&, A...>>) {
      Body(app, std::forward<A>(a)...);
      return Value();
    } else {
      return to_answer(Body(app, std::forward<A>(a)...));
    }
  } else {
    if constexpr (std::is_void_v<std::invoke_result_t<F, A...>>) {
      Body(std::forward<A>(a)...);
      return Value();
    } else {
      return to_answer(Body(std::forward<A>(a)...));
    }
  }
}

// Reads one argument into `out`; on failure leaves the argument error in `err`.
template <class Kind>
bool read_one(const Args& args, std::string_view command, std::optional<typename Kind::type>& out,
              std::string& err) {
  auto found = lookup(args, command, Kind::key);
  if (!found) {
    err = invalid_args(Kind::key, command, found.error());
    return false;
  }
  if (!found->value) {
    if constexpr (Kind::optional) {
      out.emplace();
      return true;
    } else {
      err = invalid_args(Kind::key, command, missing_key(command, Kind::key));
      return false;
    }
  }
  auto value = Kind::read(*found->value);
  if (!value) {
    err = invalid_args(Kind::key, command, value.error());
    return false;
  }
  out.emplace(std::move(value).value());
  return true;
}

// Decodes in table order (the first failure wins and stops), then runs the body.
template <auto Body, class... Kinds>
Answer run(AppState& app, std::string_view command, const Args& args) {
  std::tuple<std::optional<typename Kinds::type>...> values;
  std::string err;
  bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read_one<Kinds>(args, command, std::get<I>(values), err) && ...);
  }(std::index_sequence_for<Kinds...>{});
  if (!ok) return fail(std::move(err));
  return std::apply([&](auto&... v) { return call_body<Body>(app, std::move(*v)...); }, values);
}

}  // namespace glue

// Which worker pool a task runs on. Commands that run `claude` or `codex`
// (up to a minute each) have a pool of their own, so repository, diff and
// review commands never queue behind them; so do the set-ups of watches,
// which must not wait behind a long diff either.
enum class Pool { shared, agents, watches };

// One row of the command table.
struct Command {
  std::string_view name;
  Runs runs;
  Answer (*run)(AppState&, std::string_view command, const Args&);
  Pool pool = Pool::shared;
};

template <auto Body, class... Kinds>
constexpr Command task(std::string_view name) {
  return {name, Runs::task, &glue::run<Body, Kinds...>};
}

// A task that runs `claude` or `codex`: on the agents' pool.
template <auto Body, class... Kinds>
constexpr Command agent_task(std::string_view name) {
  return {name, Runs::task, &glue::run<Body, Kinds...>, Pool::agents};
}

// A task that sets up a working-tree watch: on the watches' pool.
template <auto Body, class... Kinds>
constexpr Command watch_task(std::string_view name) {
  return {name, Runs::task, &glue::run<Body, Kinds...>, Pool::watches};
}

template <auto Body, class... Kinds>
constexpr Command loop(std::string_view name) {
  return {name, Runs::loop, &glue::run<Body, Kinds...>};
}

// Runs one row as dispatch_command does: on its thread, whatever it throws
// turned into its rejection, answered exactly once.
void run_command(const Command& c, AppState& app, Args args, Reply reply);

}  // namespace tavro::commands

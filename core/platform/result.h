/*
 * Carries either a value or an error back to the caller in a std::variant whose index tells the
 * two apart, so T and E may be the same type, as in Result<std::string>. A failing function
 * returns fail(e), whose Unexpected converts into the Result that the function declares; callers
 * must test the result before reading value() or error().
 */
#pragma once
// A value or an error, for the whole project (C++20 has no std::expected).
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavro {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Converts the error on the way: fail("x") carries a const char*, from which a std::string E is
  // built here.
  template <class G>
  Result(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { assert(!ok()); return std::get<1>(v_); }
  E& error() { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

struct Ok {};

// Result of an operation that gives nothing back.
template <class E = std::string>
using Status = Result<Ok, E>;

}  // namespace tavro

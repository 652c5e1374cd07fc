#pragma once

#include <utility>
#include <variant>

#include "common/error.hpp"

namespace velkin {

/// Marks a value as the error of an `Expected`: `return Unexpected{error};`.
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

/// A value, or the reason why there is none.
template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class From>
  Expected(Unexpected<From> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& operator*() & { return checked(std::get_if<0>(&state_)); }
  const T& operator*() const& { return checked(std::get_if<0>(&state_)); }
  T&& operator*() && { return std::move(**this); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

  [[nodiscard]] const E& error() const { return checked(std::get_if<1>(&state_)); }

 private:
  template <class Side>
  static Side& checked(Side* side) {
    if (side == nullptr) fail("Expected: read the side that it does not hold");
    return *side;
  }

  std::variant<T, E> state_;
};

/// Success (`return {};`), or the reason for a failure.
template <class E>
class [[nodiscard]] Expected<void, E> : public Expected<std::monostate, E> {
 public:
  using Expected<std::monostate, E>::Expected;
  Expected() : Expected<std::monostate, E>(std::monostate{}) {}
};

}  // namespace velkin

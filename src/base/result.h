#pragma once
// Errors cross module boundaries as values. The message is the user-facing
// text; wrap() prefixes context the way "%s: %w" would.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct Error {
  std::string message;
};

inline Error wrap(std::string_view prefix, const Error& inner) {
  std::string text(prefix);
  text += ": ";
  text += inner.message;
  return Error{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return v_.index() == 0; }
  bool ok() const { return v_.index() == 0; }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}

  explicit operator bool() const { return !err_; }
  bool ok() const { return !err_; }
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

inline Result<void> Ok() { return {}; }

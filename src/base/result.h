#pragma once
// Errors cross module boundaries as values. The message is the user-facing
// text; the kind says what went wrong in a way the caller can act on (the web
// layer turns it into an HTTP status in one place). wrap() prefixes context
// the way "%s: %w" would and keeps the inner error's kind.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

enum class ErrorKind {
  Internal,      // a local failure (files, processes): the default
  BadRequest,    // the caller's input or a refused operation
  Conflict,      // the operation does not fit the current state
  NotFound,      // an unknown instance, task or file
  Unauthorized,  // login needed, or a wrong password
  Forbidden,     // reserved to someone else (another host, the local machine)
  Upstream,      // an outside service failed or answered nonsense
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Internal;
};

inline Error badRequest(std::string message) { return {std::move(message), ErrorKind::BadRequest}; }
inline Error conflict(std::string message) { return {std::move(message), ErrorKind::Conflict}; }
inline Error notFound(std::string message) { return {std::move(message), ErrorKind::NotFound}; }
inline Error unauthorized(std::string message) { return {std::move(message), ErrorKind::Unauthorized}; }
inline Error forbidden(std::string message) { return {std::move(message), ErrorKind::Forbidden}; }
inline Error upstream(std::string message) { return {std::move(message), ErrorKind::Upstream}; }

inline Error wrap(std::string_view prefix, const Error& inner) {
  std::string text(prefix);
  text += ": ";
  text += inner.message;
  return Error{std::move(text), inner.kind};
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

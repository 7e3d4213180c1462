#pragma once
// Errors travel as values. An Error carries its complete message and a kind,
// so a caller can tell a help request or a missing file from other failures
// without reading the text. Wrapping ("parse %s: %w") keeps the kind.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesk {

enum class ErrorKind {
  Other,
  HelpRequest,  // -h / -help given to a flag set
  NotFound,     // a file or folder does not exist
  Exists,       // a file that must be new is already there
  Interrupted,  // the shared context was cancelled
  API,          // the release service answered outside 200-299
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string message;

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::Other)
      : kind(k), message(std::move(msg)) {}

  bool is(ErrorKind k) const { return kind == k; }
};

// Status is "an error or none": functions that only succeed or fail return it.
//   if (Status err = doThing()) return err;
using Status = std::optional<Error>;

inline Error makeError(std::string msg) { return Error(std::move(msg)); }

// wrap puts context in front of an error and keeps its kind, like "%w".
inline Error wrap(const std::string& prefix, const Error& inner) {
  return Error(prefix + inner.message, inner.kind);
}

// Result holds a value or an error.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error err) : v_(std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }

  const Error& error() const { return std::get<1>(v_); }
  Status status() const {
    if (ok()) return std::nullopt;
    return error();
  }

 private:
  std::variant<T, Error> v_;
};

}  // namespace vesk

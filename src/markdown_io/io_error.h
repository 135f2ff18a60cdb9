// I/O errors as values, and a small result type that holds a value or an
// error.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace inkleaf::markdown_io {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_code = 0;      // errno, 0 for the program's own conditions
  std::string message;  // the display text

  // An operating-system failure: the system's message and code.
  static IoError from_errno(int code);
  // One of the program's own conditions, with the kind's standard text.
  static IoError of_kind(IoErrorKind kind);
  static IoError of_kind(IoErrorKind kind, std::string message);
};

// The standard text of an error kind ("unexpected end of file", ...).
const char* kind_text(IoErrorKind kind);

template <class T, class E>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace inkleaf::markdown_io

#pragma once
// The program's failure shapes: errors returned to the driver, fatal stops, and orderly ends.

#include <cstddef>
#include <exception>
#include <expected>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace pressby {

// An error returned to the driver; it prints "Error: " + description and ends with status 1.
// Where a failed request ended, for a caller that answers the two differently (a kept copy of a page
// may stand in when the network failed, never when the server refused).
enum class FailureKind {
  Other,    // anything else: a refused address or redirect, a body that could not be read, a cancel
  Network,  // no answer came: the name, the route, the connection, TLS, a time limit, a stalled exchange
  Status,   // the server answered with a status of 400 or more (Error::status)
};

struct Error {
  std::string description;
  // The status of the HTTP answer that refused the request (400 or more); 0 for any other failure.
  long status = 0;
  FailureKind kind = FailureKind::Other;

  bool network_failure() const { return kind == FailureKind::Network; }
};

// A fatal stop: thrown only through fatal()/require()/require_ok(), caught only in run(), status 101.
class FatalError : public std::exception {
 public:
  FatalError(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::source_location& where() const noexcept { return where_; }
  // What may be behind the stop, for a second line after the fatal one; empty when nothing is known.
  const std::string& hint() const noexcept { return hint_; }
  // The first hint given stays: it comes from the step that knows the most about the stop.
  void add_hint(std::string_view hint) {
    if (hint_.empty()) hint_ = hint;
  }

 private:
  std::string message_;
  std::source_location where_;
  std::string hint_;
};

// Runs `step`; a fatal stop inside it goes on with `hint` attached (unless it carries one already).
// The stop itself is not handled here: only run() catches fatal stops.
template <class Step>
decltype(auto) with_hint(std::string_view hint, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (FatalError& stop) {
    stop.add_hint(hint);
    throw;
  }
}

// An orderly end whose text is already printed (a cancelled menu, an unknown language, ...).
// Unwinds to run(), so every RAII guard restores what it changed.
struct ExitRequest {
  int status;
};

[[noreturn]] inline void end_with_status(int status) { throw ExitRequest{status}; }

// An end because standard output could not take the program's lines (a full disk, a file-size limit, a
// device error): a listing cut in the middle must not pass for a complete one. Unwinds to run() like
// ExitRequest, which prints "Error: " + description once and ends with status 1.
struct OutputLost {
  std::string description;  // "cannot write to standard output: No space left on device"
};

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());
// "<message>: <cause>"
[[noreturn]] void fatal(std::string_view message, std::string_view cause,
                        std::source_location where = std::source_location::current());

// The three generic messages for steps that have no message of their own.
[[noreturn]] void fatal_missing_value(std::source_location where = std::source_location::current());
[[noreturn]] void fatal_failed_result(std::string_view cause,
                                      std::source_location where = std::source_location::current());
[[noreturn]] void fatal_removal_out_of_range(std::size_t index, std::size_t length,
                                             std::source_location where = std::source_location::current());

inline std::string_view describe(const Error& e) { return e.description; }
inline std::string_view describe(const std::string& e) { return e; }

// Unwraps an optional or stops: with a message, or with the generic missing-value message.
template <class T>
T require(std::optional<T> value, std::source_location where = std::source_location::current()) {
  if (!value) fatal_missing_value(where);
  return std::move(*value);
}
template <class T>
T require(std::optional<T> value, std::string_view message,
          std::source_location where = std::source_location::current()) {
  if (!value) fatal(message, where);
  return std::move(*value);
}
template <class T>
T* require(T* pointer, std::string_view message, std::source_location where = std::source_location::current()) {
  if (pointer == nullptr) fatal(message, where);
  return pointer;
}

// Unwraps an expected or stops with "<message>: <error description>" (generic message when none given).
template <class T, class E>
T require_ok(std::expected<T, E> result, std::source_location where = std::source_location::current()) {
  if (!result) fatal_failed_result(describe(result.error()), where);
  return std::move(*result);
}
template <class T, class E>
T require_ok(std::expected<T, E> result, std::string_view message,
             std::source_location where = std::source_location::current()) {
  if (!result) fatal(message, describe(result.error()), where);
  return std::move(*result);
}

// One line for standard error: message and where it happened.
std::string format_fatal(const FatalError& error);
// The line printed after it when the stop carries a hint, otherwise empty.
std::string format_hint(const FatalError& error);

}  // namespace pressby

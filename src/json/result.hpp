#pragma once
// Errors are values: an operation gives either its result or one sentence
// meant for the user. Nothing in the backend throws across a module boundary.

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tv {

struct Error {
  std::string message;
};

inline Error err(std::string message) { return Error{std::move(message)}; }

// "{description} (os error {n})", the form every operating-system error is shown in.
inline std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}      // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : error_(std::move(e.message)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

// Names reach the system as C strings, which end at the first NUL: a name
// holding one would open something else, so it is refused whole. `what` says
// which name it is ("path", "host name").
inline Result<void> refuse_nul(std::string_view name, std::string_view what) {
  if (name.find('\0') == std::string_view::npos) return {};
  return err("the " + std::string(what) + " contains a NUL character");
}

// A name as a message shows it: each NUL written as "\0", so that the
// message never holds the character itself.
inline std::string nul_shown(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

}  // namespace tv

// Propagates the error of a Result-returning expression out of the current
// function, which must itself return some Result.
#define TV_TRY(expr)                                  \
  do {                                                \
    auto tv_try_result_ = (expr);                     \
    if (!tv_try_result_) return std::move(tv_try_result_).take_error(); \
  } while (0)

#pragma once
// What the desktop shell lends to commands besides their JSON arguments.
// The shell implements it for the window; tests and the headless invoker
// have their own.

#include <filesystem>
#include <string_view>

#include "json/reader.hpp"

namespace tv::lib {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Queues an event for the page. Callable from any thread; events reach the
  // page in the order they were emitted.
  virtual void emit(std::string_view event, const json::OJson& payload) = 0;
  // The application's data directory (it may not exist yet).
  virtual std::filesystem::path data_dir() const = 0;
};

}  // namespace tv::lib

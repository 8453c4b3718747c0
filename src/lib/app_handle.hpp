#pragma once
// What the desktop shell lends to commands besides their JSON arguments.
// The shell implements it for the window; tests and the headless invoker
// have their own.

#include <filesystem>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "updater/secret.hpp"
#include "updater/settings.hpp"

namespace tv::lib {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Queues an event for the page. Callable from any thread; events reach the
  // page in the order they were emitted. Where the page is behind, a call
  // from a thread other than the main one may wait until it catches up: the
  // caller must not hold a lock that the main thread could need.
  virtual void emit(std::string_view event, const json::OJson& payload) = 0;
  // The application's data directory (it may not exist yet).
  virtual std::filesystem::path data_dir() const = 0;
  // The self-update settings of the application context.
  virtual updater::UpdaterSettings updater_settings() const { return updater::build_settings(); }
  // Asks the user for their login password in a desktop dialog showing
  // `message`, writing it into `password`. False when the user cancels or no
  // dialog can be shown. Called from a worker thread; blocks until answered.
  virtual bool ask_password(std::string_view message, updater::Secret& password) {
    (void)message;
    (void)password;
    return false;
  }
};

}  // namespace tv::lib

#pragma once
// The two other places where an update reaches the world: putting the new
// package in place, and starting the new version.

#include <string_view>

#include "json/result.hpp"

namespace tv::updater {

class Installer {
 public:
  virtual ~Installer() = default;
  // Installs exactly these bytes, already verified, of release `version`.
  virtual Result<void> install(std::string_view package, std::string_view version) = 0;
};

class Restarter {
 public:
  virtual ~Restarter() = default;
  // Replaces this process with the installed version. Returns only when that
  // failed, with the reason.
  virtual Error restart() = 0;
};

}  // namespace tv::updater

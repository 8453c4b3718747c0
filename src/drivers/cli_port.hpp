#pragma once
// What the read and apply commands need of a switch: its dialect, its last
// prompt, and running one CLI command. The session provides the real one;
// tests script a fake.

#include <chrono>
#include <string>
#include <string_view>

#include "config/dialect.hpp"
#include "json/result.hpp"

namespace tv::drivers {

class CliPort {
 public:
  virtual ~CliPort() = default;
  virtual config::Dialect dialect() const = 0;
  // The last prompt line recognised, trimmed.
  virtual std::string prompt() const = 0;
  // Sends `command` (without line end), waits for the next prompt within
  // `timeout` and returns the command's cleaned output or an error text.
  virtual Result<std::string> run_command(std::string_view command,
                                          std::chrono::milliseconds timeout,
                                          bool answer_confirmations) = 0;
};

}  // namespace tv::drivers

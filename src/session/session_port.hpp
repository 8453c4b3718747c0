/*
 * Adapts a shared Session to the drivers' CliPort interface. Dialect and prompt are read straight
 * from the session, and each command is handed to session::run_command, which serializes exchanges
 * on the session's io_lock.
 */
#pragma once
// The read and apply commands' view of a live session.

#include <memory>

#include "drivers/cli_port.hpp"
#include "session/runner.hpp"
#include "session/session.hpp"

namespace tv::session {

class SessionPort : public drivers::CliPort {
 public:
  explicit SessionPort(std::shared_ptr<Session> s) : s_(std::move(s)) {}
  config::Dialect dialect() const override { return s_->dialect; }
  std::string prompt() const override { return s_->prompt(); }
  Result<std::string> run_command(std::string_view command, std::chrono::milliseconds timeout,
                                  bool answer_confirmations) override {
    return session::run_command(*s_, command, timeout, answer_confirmations);
  }

 private:
  std::shared_ptr<Session> s_;
};

}  // namespace tv::session

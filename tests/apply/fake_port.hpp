/*
 * A scripted CliPort for tests. run_command records each call with its time-out and confirmation
 * flag, then answers with the scripted error for that command if there is one, else its canned
 * output, else an empty string. Tests fill answers and failures directly and read sent, or the
 * plain command list from commands(), to check what went out and in which order.
 */
#pragma once
// A scripted switch port: canned answers per command, a record of what was
// sent, and errors (time-outs) on request.

#include <map>
#include <string>
#include <vector>

#include "drivers/cli_port.hpp"

namespace tv::testing {

class FakePort : public drivers::CliPort {
 public:
  struct Sent {
    std::string command;
    std::chrono::milliseconds timeout;
    bool answer_confirmations;
  };

  // Defaults to the CBS dialect with a "core-sw1#" prompt, which is where the backup names in the
  // apply tests come from.
  explicit FakePort(config::Dialect d = config::Dialect::cisco_cbs, std::string prompt = "core-sw1#")
      : dialect_(d), prompt_(std::move(prompt)) {}

  config::Dialect dialect() const override { return dialect_; }
  std::string prompt() const override { return prompt_; }

  Result<std::string> run_command(std::string_view command, std::chrono::milliseconds timeout,
                                  bool answer_confirmations) override {
    // The call is recorded before the lookups, so a failing command still appears in sent.
    sent.push_back({std::string(command), timeout, answer_confirmations});
    auto f = failures.find(std::string(command));
    // failures is checked first, so a command listed in both maps fails.
    if (f != failures.end()) return err(f->second);
    auto a = answers.find(std::string(command));
    if (a != answers.end()) return a->second;
    // An unscripted command answers empty output, which the apply code treats as accepted.
    return std::string();
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.command);
    return out;
  }

  std::map<std::string, std::string> answers;   // command -> output
  std::map<std::string, std::string> failures;  // command -> error text
  std::vector<Sent> sent;

 private:
  config::Dialect dialect_;
  std::string prompt_;
};

}  // namespace tv::testing

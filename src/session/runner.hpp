#pragma once
// Sends one CLI command and waits for the prompt after its output, paging
// through pager prompts and, when asked, answering confirmation questions.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "session/session.hpp"

namespace tv::session {

// The command's escape-free output without its echo and the final prompt,
// or "Not connected", the time-out message or the overflow message. The
// time-out counts from the sending and is looked at only when a wait passes
// without output.
Result<std::string> run_command(Session& s, std::string_view command,
                                std::chrono::milliseconds timeout, bool answer_confirmations);

std::string timeout_message(std::string_view command);
// The error of an exchange whose capture went past `limit` bytes.
std::string overflow_message(std::string_view command, std::size_t limit);

}  // namespace tv::session

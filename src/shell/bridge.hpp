#pragma once
// The page side of the shell: the script injected into the top frame, the
// messages it posts and the envelope of every answer.

#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace tv::shell {

// A fresh random key for this launch (hex).
std::string new_bridge_key();

// The bridge script, with the key inside it.
std::string bridge_script(std::string_view key);

enum class MessageKind { invoke, call };

struct BridgeMessage {
  MessageKind kind;
  std::string name;  // command name or shell operation
  json::Json args;
};

// Reads a posted message. No value: the message does not carry the key (or
// is not even a JSON object) and is dropped unanswered. An error: it carries
// the key but is malformed, and is answered with that error.
std::optional<Result<BridgeMessage>> parse_message(std::string_view text, std::string_view key);

// {"ok": value} or {"err": "text"}.
std::string envelope(const Result<json::OJson>& answer);

// The content type the shell serves for an asset path.
std::string_view content_type(std::string_view path);

}  // namespace tv::shell

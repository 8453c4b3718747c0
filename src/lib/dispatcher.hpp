#pragma once
// The backend's one entry for the page: a named call with a JSON argument
// object, answered exactly once with a JSON result or an error text.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "lib/app_handle.hpp"

namespace tv::session {
class AppState;
}

namespace tv::lib {

// The reply channel of one call. The first answer goes through; later ones
// are ignored. Answering never throws: an answer the sink fails to take is
// replaced by an error text. A call that is never answered (a successful update install
// restarts the application) simply drops its channel.
class Reply {
 public:
  using Sink = std::function<void(Result<json::OJson>)>;
  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(Reply&&) = default;
  Reply& operator=(Reply&&) = default;

  void resolve(json::OJson value);
  void reject(std::string message);
  void answer(Result<json::OJson> result);

 private:
  Sink sink_;
};

struct PageCall {
  std::string name;
  json::Json args;  // an object; anything else counts as having no keys
  Reply reply;
};

// What the shell lends to the commands. Both outlive every call.
struct Services {
  AppHandle& handle;
  session::AppState* state = nullptr;
};

// Answers (sync commands) or starts the task that will answer (async
// commands) a call whose name is one of ours, and returns true. An unknown
// name is left unanswered and gives false; the shell then rejects it with
// not_found_message().
// The call is moved from only when its name is recognised.
bool invoke_handler(PageCall&& call, Services& services);
bool invoke_handler_once(PageCall call, Services& services);

std::string not_found_message(std::string_view name);

// The shell's routing of one page call: our handler, or the not-found
// rejection for a name it does not know.
void route_call(PageCall call, Services& services);

// Argument reading for command bodies: the key's value read with `reader`,
// or "command {} missing required key {}" / "invalid args `{}` for command
// `{}`: {}".
Result<const json::Json*> arg_value(const json::Json& args, std::string_view command,
                                    std::string_view key);
Error invalid_arg(std::string_view command, std::string_view key, const std::string& reason);

template <class T, class F>
Result<T> arg(const json::Json& args, std::string_view command, std::string_view key, F reader) {
  auto value = arg_value(args, command, key);
  if (!value) return std::move(value).take_error();
  Result<T> r = reader(**value);
  if (!r) return invalid_arg(command, key, r.error());
  return r;
}

template <class T>
Result<T> arg(const json::Json& args, std::string_view command, std::string_view key) {
  return arg<T>(args, command, key, [](const json::Json& v) { return json::read<T>(v); });
}

}  // namespace tv::lib

#pragma once
// Our desktop shell on GTK 3 and WebKitGTK: one window showing the embedded
// page, the page's calls routed to the command handler and to the shell's
// own operations, events pushed back to the page.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "context/app_context.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"

namespace tv::shell {

// Exits with one line on stderr.
[[noreturn]] void fatal(const std::string& message);

// Managed state: at most one value per type, lent to every command.
class StateStore {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    insert(typeid(T), std::move(value), typeid(T).name());
  }
  template <class T>
  T* get() const {
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  // A second value of a type is fatal.
  void insert(std::type_index type, std::shared_ptr<void> value, const char* name);
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

class Host;

// A shell operation on its way to a plugin, after the permission check.
struct PluginCall {
  std::string op;
  json::Json args;
  lib::Reply reply;
};

struct Plugin {
  std::string name;  // operations are "name|verb"
  std::function<void(PluginCall, Host&)> handle;
};

Plugin opener_plugin();
Plugin dialog_plugin();
Plugin updater_plugin();

// Recognises and answers (or starts answering) an application command;
// false leaves an unknown name to the shell's not-found answer.
using InvokeHandler = std::function<bool(lib::PageCall&&, lib::AppHandle&, const StateStore&)>;

class Builder {
 public:
  StateStore& state() { return state_; }
  Builder& plugin(Plugin p);
  Builder& invoke_handler(InvokeHandler handler);
  // Creates the window from the context and runs the event loop; the process
  // ends inside it when the last window closes.
  [[noreturn]] void run(context::AppContext context);

 private:
  StateStore state_;
  std::vector<Plugin> plugins_;
  InvokeHandler handler_;
};

}  // namespace tv::shell

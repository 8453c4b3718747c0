#include "lib/dispatcher.hpp"

#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "lib/commands.hpp"
#include "lib/worker_pool.hpp"

namespace tv::lib {

void Reply::answer(Result<json::OJson> result) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  std::string why;
  try {
    sink(std::move(result));
    return;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "unknown exception";
  }
  // The answer could not be handed on (no memory to encode a large one):
  // the caller still learns that the call failed.
  try {
    sink(Error{"Internal error: the answer could not be delivered: " + why});
  } catch (...) {
  }
}

void Reply::resolve(json::OJson value) { answer(std::move(value)); }
void Reply::reject(std::string message) { answer(Error{std::move(message)}); }

std::string not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Result<const json::Json*> arg_value(const json::Json& args, std::string_view command,
                                    std::string_view key) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  return err("command " + std::string(command) + " missing required key " + std::string(key));
}

Error invalid_arg(std::string_view command, std::string_view key, const std::string& reason) {
  return err("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
             "`: " + reason);
}

std::span<const CommandRow> command_table() {
  static const CommandRow rows[] = {
      {"render_config", CommandKind::sync, cmd_render_config},
      {"list_serial_ports", CommandKind::sync, cmd_list_serial_ports},
      {"save_text_file", CommandKind::sync, cmd_save_text_file},
      {"read_text_file", CommandKind::sync, cmd_read_text_file},
      {"connect", CommandKind::async, cmd_connect},
      {"disconnect", CommandKind::async, cmd_disconnect},
      {"send_input", CommandKind::ordered, cmd_send_input},
      {"read_running_config", CommandKind::async, cmd_read_running_config},
      {"read_ports", CommandKind::async, cmd_read_ports},
      {"apply_config", CommandKind::async, cmd_apply_config},
      {"update_check", CommandKind::async, cmd_update_check},
      {"update_install", CommandKind::async, cmd_update_install},
      {"read_mac_table", CommandKind::async, cmd_read_mac_table},
      {"read_arp", CommandKind::async, cmd_read_arp},
      {"read_multicast", CommandKind::async, cmd_read_multicast},
      {"read_querier", CommandKind::async, cmd_read_querier},
      {"read_port_config", CommandKind::async, cmd_read_port_config},
      {"scan_subnet", CommandKind::async, cmd_scan_subnet},
  };
  return rows;
}

namespace {

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : command_table())
    if (row.name.size() == name.size() && row.name == name) return &row;
  return nullptr;
}

// No exception leaves a command: whatever escapes becomes its error text.
Result<json::OJson> run_guarded(const CommandRow& row, const json::Json& args, Services& services) {
  try {
    return row.body(args, services);
  } catch (const std::exception& e) {
    return err(std::string("Internal error in ") + std::string(row.name) + ": " + e.what());
  } catch (...) {
    return err("Internal error in " + std::string(row.name) + ".");
  }
}

// Jobs run one after another on the worker pool, in the order posted. The
// terminal sends each keystroke as a call of its own without waiting for
// the answer; two workers could otherwise swap them.
class OrderedJobs {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
      if (draining_) return;
      draining_ = true;
    }
    try {
      run_async([this] { drain(); });
    } catch (...) {
      // Not wedged: the next post starts the drain, this job first.
      std::lock_guard lock(mu_);
      draining_ = false;
      throw;
    }
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mu_);
        if (jobs_.empty()) {
          draining_ = false;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // One job failing leaves the next ones to run.
      try {
        job();
      } catch (...) {
      }
    }
  }

  std::mutex mu_;
  std::deque<std::function<void()>> jobs_;
  bool draining_ = false;
};

// Lives as long as the worker pool: until the process ends.
OrderedJobs& ordered_jobs() {
  static auto* jobs = new OrderedJobs;
  return *jobs;
}

}  // namespace

bool invoke_handler(PageCall&& call, Services& services) {
  const CommandRow* row = find_command(call.name);
  if (!row) return false;
  if (row->kind == CommandKind::sync) {
    call.reply.answer(run_guarded(*row, call.args, services));
    return true;
  }
  auto job = [row, &services, call = std::make_shared<PageCall>(std::move(call))] {
    call->reply.answer(run_guarded(*row, call->args, services));
  };
  if (row->kind == CommandKind::ordered)
    ordered_jobs().post(std::move(job));
  else
    run_async(std::move(job));
  return true;
}

bool invoke_handler_once(PageCall call, Services& services) {
  return invoke_handler(std::move(call), services);
}

void route_call(PageCall call, Services& services) {
  if (!invoke_handler(std::move(call), services)) call.reply.reject(not_found_message(call.name));
}

}  // namespace tv::lib

#pragma once
// The thin entries of the application's commands. Each reads its arguments
// in the documented order and hands the work to its module.

#include <span>
#include <string_view>

#include "lib/dispatcher.hpp"

namespace tv::lib {

// sync: answered on the main thread. async: on a worker. ordered: on a
// worker, one call at a time in the order the calls arrived.
enum class CommandKind { sync, async, ordered };

using CommandBody = Result<json::OJson> (*)(const json::Json& args, Services& services);

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

std::span<const CommandRow> command_table();

Result<json::OJson> cmd_render_config(const json::Json& args, Services& services);
Result<json::OJson> cmd_list_serial_ports(const json::Json& args, Services& services);
Result<json::OJson> cmd_save_text_file(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_text_file(const json::Json& args, Services& services);
Result<json::OJson> cmd_connect(const json::Json& args, Services& services);
Result<json::OJson> cmd_disconnect(const json::Json& args, Services& services);
Result<json::OJson> cmd_send_input(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_running_config(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_ports(const json::Json& args, Services& services);
Result<json::OJson> cmd_apply_config(const json::Json& args, Services& services);
Result<json::OJson> cmd_update_check(const json::Json& args, Services& services);
Result<json::OJson> cmd_update_install(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_mac_table(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_arp(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_multicast(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_querier(const json::Json& args, Services& services);
Result<json::OJson> cmd_read_port_config(const json::Json& args, Services& services);
Result<json::OJson> cmd_scan_subnet(const json::Json& args, Services& services);

}  // namespace tv::lib

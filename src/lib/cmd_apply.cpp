/*
 * Reads and checks the apply_config arguments, then applies the parsed network configuration to
 * the current session's switch through a SessionPort and returns the outcome as JSON. Argument
 * errors are reported before the connection is checked. The data folder is not looked up here:
 * apply::apply_config gets a callback that resolves it.
 */
#include "apply/apply.hpp"
#include "config/net_config.hpp"
#include "lib/commands.hpp"
#include "session/session.hpp"
#include "session/session_port.hpp"

namespace tv::lib {

Result<json::OJson> cmd_apply_config(const json::Json& args, Services& services) {
  constexpr std::string_view name = "apply_config";
  auto config = arg<config::NetConfig>(args, name, "config", config::parse_net_config);
  if (!config) return std::move(config).take_error();
  auto save = arg<bool>(args, name, "save");
  if (!save) return std::move(save).take_error();
  auto stamp = arg<std::string>(args, name, "stamp");
  if (!stamp) return std::move(stamp).take_error();

  // Without an AppState there can be no session, so the call fails with the same not-connected
  // text the session code uses.
  if (!services.state) return err(std::string(session::kNotConnectedToSwitch));
  auto s = services.state->current_session();
  if (!s) return std::move(s).take_error();
  session::SessionPort port(*s);
  AppHandle& handle = services.handle;
  auto result = apply::apply_config(port, *config, *save, *stamp,
                                    [&handle]() -> Result<std::filesystem::path> {
                                      // An empty path from the handle means no data folder was
                                      // found, and it becomes an error instead of an empty path.
                                      auto dir = handle.data_dir();
                                      if (dir.empty())
                                        return err("Could not find the application data folder.");
                                      return dir;
                                    });
  if (!result) return std::move(result).take_error();
  return apply::to_json(*result);
}

}  // namespace tv::lib

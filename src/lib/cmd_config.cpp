#include "config/dialect.hpp"
#include "config/net_config.hpp"
#include "config/render.hpp"
#include "lib/commands.hpp"

namespace tv::lib {

Result<json::OJson> cmd_render_config(const json::Json& args, Services&) {
  constexpr std::string_view name = "render_config";
  // All three arguments are read before the dialect is judged, so a bad
  // `save` is reported ahead of the refusal.
  auto config = arg<config::NetConfig>(args, name, "config", config::parse_net_config);
  if (!config) return std::move(config).take_error();
  auto dialect = arg<config::Dialect>(args, name, "dialect");
  if (!dialect) return std::move(dialect).take_error();
  auto save = arg<bool>(args, name, "save");
  if (!save) return std::move(save).take_error();
  if (!config::is_writable(*dialect)) return err(std::string(config::kWriteUnsupportedMessage));

  auto rendered = config::render_lines(*config, *dialect);
  if (!rendered) return std::move(rendered).take_error();
  json::OJson out = json::OJson::object();
  out["lines"] = rendered->lines;
  out["warnings"] = rendered->warnings;
  out["script"] = config::build_script(rendered->lines, *save);
  return out;
}

}  // namespace tv::lib

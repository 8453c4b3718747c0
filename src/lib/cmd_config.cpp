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
  std::string script = config::build_script(rendered->lines, *save);
  auto list = [](std::vector<std::string>& texts) {
    json::OJson array = json::OJson::array();
    array.get_ref<json::OJson::array_t&>().reserve(texts.size());
    for (auto& t : texts) array.push_back(std::move(t));
    return array;
  };
  json::OJson out = json::OJson::object();
  // The ordered map copies (its keys are const) every value it already holds
  // each time it grows, the whole line list included.
  out.get_ref<json::OJson::object_t&>().reserve(3);
  out["lines"] = list(rendered->lines);
  out["warnings"] = list(rendered->warnings);
  out["script"] = std::move(script);
  return out;
}

}  // namespace tv::lib

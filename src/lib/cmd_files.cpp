/*
 * Page commands for the local machine: list its serial ports, and save or read a text file at a
 * path the page gives. Each reads its arguments, hands the work to the matching lib helper and
 * passes any failure back as the call's error.
 */
#include "lib/commands.hpp"
#include "lib/serial_ports.hpp"
#include "lib/text_files.hpp"

namespace tv::lib {

Result<json::OJson> cmd_list_serial_ports(const json::Json&, Services&) {
  auto ports = list_serial_ports();
  if (!ports) return std::move(ports).take_error();
  json::OJson out = json::OJson::array();
  // Each port becomes an object with only its name and description, in the order list_serial_ports
  // returns them.
  for (const auto& p : *ports) out.push_back({{"name", p.name}, {"description", p.description}});
  return out;
}

Result<json::OJson> cmd_save_text_file(const json::Json& args, Services&) {
  constexpr std::string_view name = "save_text_file";
  auto path = arg<std::string>(args, name, "path");
  if (!path) return std::move(path).take_error();
  auto contents = arg<std::string>(args, name, "contents");
  if (!contents) return std::move(contents).take_error();
  auto saved = save_text_file(*path, *contents);
  if (!saved) return std::move(saved).take_error();
  // Success carries no data, so the page receives JSON null.
  return json::OJson(nullptr);
}

Result<json::OJson> cmd_read_text_file(const json::Json& args, Services&) {
  auto path = arg<std::string>(args, "read_text_file", "path");
  if (!path) return std::move(path).take_error();
  auto text = read_text_file(*path);
  if (!text) return std::move(text).take_error();
  return json::OJson(std::move(text).value());
}

}  // namespace tv::lib

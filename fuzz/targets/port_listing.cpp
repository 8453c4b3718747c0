// The interface listing, error lines and interface-name rules on show
// output: port names, heading items and their ranges.

#include "drivers/command_set.hpp"
#include "drivers/parse_port_config.hpp"
#include "drivers/text.hpp"
#include "drivers/tokens.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  for (const auto& name : drivers::parse_port_names(text)) FUZZ_CHECK(!name.empty());
  (void)drivers::find_cli_error(text);
  std::vector<std::string_view> tokens;
  drivers::for_each_line(text, [&](std::string_view line) {
    drivers::tokenize(line, tokens);
    for (auto t : tokens) {
      (void)drivers::is_interface_name(t);
      std::string name = drivers::normalize_interface_name(t);
      auto ports = drivers::expand_interface_range(name);
      FUZZ_CHECK(ports.size() <= drivers::max_range_ports);
    }
  });
  return 0;
}

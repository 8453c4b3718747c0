#pragma once
// The switch read commands over a CLI port: which show commands, in which
// order, with which time-outs, and what their outputs parse to.

#include <vector>

#include "drivers/cli_port.hpp"
#include "drivers/parse_arp.hpp"
#include "drivers/parse_mac.hpp"
#include "drivers/parse_multicast.hpp"
#include "drivers/parse_port_config.hpp"
#include "drivers/parse_querier.hpp"

namespace tv::drivers {

Result<std::vector<MacEntry>> read_mac_table(CliPort& port);
Result<std::vector<ArpEntry>> read_arp(CliPort& port);
// Tries the dialect's group commands in order until one lists a group; a
// failed command is remembered and reported only when none lists any.
Result<std::vector<MulticastEntry>> read_multicast(CliPort& port);
Result<ShowTable> read_querier(CliPort& port);
Result<PortConfigResult> read_port_config(CliPort& port);

}  // namespace tv::drivers

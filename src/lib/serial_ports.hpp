#pragma once
// The computer's serial ports for the connection bar, from udev's "tty"
// devices. The rules that pick and name the ports are pure functions over
// what udev reports, so they can be tested without hardware.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/result.hpp"

namespace tv::lib {

struct SerialPortEntry {
  std::string name;
  std::string description;
};

enum class PortKind { usb, pci, bluetooth, other };

struct PortInfo {
  std::string path;
  PortKind kind = PortKind::other;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> serial_number;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};

// What the enumeration reads of one tty device.
struct TtyDevice {
  std::optional<std::string> devnode;
  std::string sysname;
  bool has_parent = false;
  // The driver of the parent, or of the device the port hangs from when the
  // parent is the serial core's own port device (newer kernels).
  std::string parent_driver;
  std::map<std::string, std::string> properties;
  // MODALIAS of the ancestor where the walk for a "usb_interface" stopped.
  std::optional<std::string> walk_modalias;
};

// One device of udev's tree, as far as the enumeration looks at it: the real
// one reads udev, tests build their own trees.
class DeviceNode {
 public:
  virtual ~DeviceNode() = default;
  virtual std::unique_ptr<DeviceNode> parent() const = 0;
  virtual std::string subsystem() const = 0;  // empty when none
  virtual std::string driver() const = 0;     // empty when none
  virtual std::string devtype() const = 0;    // empty when none
  virtual std::optional<std::string> property(const char* key) const = 0;
};

// The parent-side facts of a tty device (has_parent, parent_driver,
// walk_modalias) read from its parent, or none.
void read_ancestry(const DeviceNode* parent, TtyDevice& device);

// Opens a legacy UART once at 9600 baud to see that there is hardware behind it.
using PortProbe = std::function<bool(const std::string& path)>;
// The real probe; it leaves alone a port that one of our sessions has open.
bool probe_legacy_uart(const std::string& path);

std::optional<PortInfo> port_info(const TtyDevice& device, const PortProbe& probe);
std::string port_description(const PortInfo& port);
// The description rules applied to enumerated devices, in enumeration order.
std::vector<SerialPortEntry> serial_port_entries(const std::vector<TtyDevice>& devices,
                                                 const PortProbe& probe);

// udev's "\x20"-style escapes decoded.
std::string decode_udev_escapes(const std::string& text);

Result<std::vector<SerialPortEntry>> list_serial_ports();

}  // namespace tv::lib

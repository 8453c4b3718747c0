/*
 * Lists the machine's serial ports for the page by enumerating udev's tty devices and describing
 * each one. Each device is first copied into a plain TtyDevice (devnode, sysname, properties, plus
 * a parent driver and a MODALIAS found by walking up the tree), so port_info and
 * serial_port_entries can classify it without udev. A tty without a parent counts only if it is an
 * rfcomm device, and a serial8250 port counts only if the probe accepts it. The kind (USB, PCI,
 * Bluetooth or other) decides the description shown beside the path.
 */
#include "lib/serial_ports.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json/utf8.hpp"
#include "transport/serial.hpp"

namespace tv::lib {

namespace {

// A missing key gives nullopt, which is kept apart from a key that is present but empty.
std::optional<std::string> prop(const TtyDevice& d, const char* key) {
  auto it = d.properties.find(key);
  if (it == d.properties.end()) return std::nullopt;
  return it->second;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts hex digits with an optional leading plus. For example, "0403" gives 0x0403 and "+1a"
// gives 26. An empty string, a non-hex character or a value above 0xFFFF such as "10000" gives
// nullopt.
std::optional<std::uint16_t> parse_hex16(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
    // The check runs after every digit, so the 32-bit sum never overflows, however long the input
    // is.
    if (v > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

// True only when s begins with p, because rfind starting at position 0 can match nowhere else.
bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// Prefers the escaped property, decoded. Next comes the plain property with every underscore
// turned into a space, so "USB_Serial" becomes "USB Serial". Last comes the database name, but
// only if a key for it was given.
std::optional<std::string> text_from(const TtyDevice& d, const char* enc_key, const char* plain_key,
                                     const char* db_key) {
  if (auto enc = prop(d, enc_key)) return decode_udev_escapes(*enc);
  if (auto plain = prop(d, plain_key)) {
    std::string s = *plain;
    for (char& c : s)
      if (c == '_') c = ' ';
    return s;
  }
  // db_key is null for the ID_USB_* lookups, which have no database variant.
  if (db_key) return prop(d, db_key);
  return std::nullopt;
}

// Reads a USB port from the given property names; missing ids skip the device.
std::optional<PortInfo> usb_port(const TtyDevice& d, const std::string& path, const char* vid_key,
                                 const char* pid_key, const char* serial_key,
                                 const char* vendor_enc, const char* vendor, const char* vendor_db,
                                 const char* model_enc, const char* model, const char* model_db) {
  auto vid_text = prop(d, vid_key);
  auto pid_text = prop(d, pid_key);
  if (!vid_text || !pid_text) return std::nullopt;
  auto vid = parse_hex16(*vid_text);
  auto pid = parse_hex16(*pid_text);
  // An id that is present but not valid hex, or is above 0xFFFF, drops the device just as a
  // missing id does.
  if (!vid || !pid) return std::nullopt;
  PortInfo p;
  p.path = path;
  p.kind = PortKind::usb;
  p.vendor_id = *vid;
  p.product_id = *pid;
  p.serial_number = prop(d, serial_key);
  p.manufacturer = text_from(d, vendor_enc, vendor, vendor_db);
  p.product = text_from(d, model_enc, model, model_db);
  return p;
}

// Reads the ids from a modalias such as "usb:v0403p6001". The vendor is the four characters after
// "usb:v" (here "0403"), and the product is the four after the first 'p' following them (here
// "6001"). Nothing else about the device is filled in.
std::optional<PortInfo> modalias_port(const std::string& path, const std::string& modalias) {
  auto v = modalias.find("usb:v");
  // v + 9 > size would mean fewer than four characters follow "usb:v".
  if (v == std::string::npos || v + 9 > modalias.size()) return std::nullopt;
  auto vid = parse_hex16(std::string_view(modalias).substr(v + 5, 4));
  auto p = modalias.find('p', v + 9);
  // In the same way, p + 5 > size would leave fewer than four characters after the 'p'.
  if (!vid || p == std::string::npos || p + 5 > modalias.size()) return std::nullopt;
  auto pid = parse_hex16(std::string_view(modalias).substr(p + 1, 4));
  if (!pid) return std::nullopt;
  PortInfo info;
  info.path = path;
  info.kind = PortKind::usb;
  info.vendor_id = *vid;
  info.product_id = *pid;
  return info;
}

}  // namespace

// Turns each \xHH escape into its byte, so "My\x20Port" becomes "My Port". A backslash not
// followed by x and two hex digits is kept as it is. The result goes through utf8::lossy because
// the decoded bytes need not form valid UTF-8.
std::string decode_udev_escapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 3 < size makes sure both hex digits exist before they are read.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      int hi = hex_digit(text[i + 2]), lo = hex_digit(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Moves to the second digit, and the loop's ++i then steps past it.
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return utf8::lossy(out);
}

std::optional<PortInfo> port_info(const TtyDevice& d, const PortProbe& probe) {
  // A device with no node, or whose path is not valid UTF-8, is skipped, since the path becomes
  // the entry's name.
  if (!d.devnode || !utf8::valid(*d.devnode)) return std::nullopt;
  const std::string& path = *d.devnode;
  // Parentless ttys are kept only if they are rfcomm devices, which are later reported as
  // Bluetooth.
  if (!d.has_parent && !starts_with(d.sysname, "rfcomm")) return std::nullopt;
  // serial8250 ports are listed only if probe(path) returns true for them.
  if (d.has_parent && d.parent_driver == "serial8250" && !probe(path)) return std::nullopt;

  auto bus = prop(d, "ID_BUS");
  if (bus && *bus == "usb") {
    return usb_port(d, path, "ID_VENDOR_ID", "ID_MODEL_ID", "ID_SERIAL_SHORT", "ID_VENDOR_ENC",
                    "ID_VENDOR", "ID_VENDOR_FROM_DATABASE", "ID_MODEL_ENC", "ID_MODEL",
                    "ID_MODEL_FROM_DATABASE");
  }
  if (bus && *bus == "pci") {
    // A PCI-bus device that still carries both ID_USB_* ids is described as USB from those keys.
    if (prop(d, "ID_USB_VENDOR_ID") && prop(d, "ID_USB_MODEL_ID")) {
      return usb_port(d, path, "ID_USB_VENDOR_ID", "ID_USB_MODEL_ID", "ID_USB_SERIAL_SHORT",
                      "ID_USB_VENDOR_ENC", "ID_USB_VENDOR", nullptr, "ID_USB_MODEL_ENC",
                      "ID_USB_MODEL", nullptr);
    }
    // PCI ports keep no ids, and their description is just "PCI".
    return PortInfo{path, PortKind::pci};
  }
  if (!bus) {
    if (starts_with(d.sysname, "rfcomm")) return PortInfo{path, PortKind::bluetooth};
    // With no ID_BUS, the MODALIAS found by read_ancestry may still give USB ids. If it does not
    // parse, the port ends up with kind other.
    if (d.walk_modalias)
      if (auto usb = modalias_port(path, *d.walk_modalias)) return usb;
  }
  return PortInfo{path, PortKind::other};
}

// For USB the product name comes first, then the manufacturer, then the ids: vendor 0x0403 and
// product 0x6001 give "USB 0403:6001". The other kind gives an empty description.
std::string port_description(const PortInfo& port) {
  switch (port.kind) {
    case PortKind::usb: {
      if (port.product) return *port.product;
      if (port.manufacturer) return *port.manufacturer;
      char buf[16];
      std::snprintf(buf, sizeof buf, "USB %04x:%04x", port.vendor_id, port.product_id);
      return buf;
    }
    case PortKind::pci: return "PCI";
    case PortKind::bluetooth: return "Bluetooth";
    case PortKind::other: break;
  }
  return "";
}

std::vector<SerialPortEntry> serial_port_entries(const std::vector<TtyDevice>& devices,
                                                 const PortProbe& probe) {
  std::vector<SerialPortEntry> out;
  for (const auto& d : devices) {
    auto info = port_info(d, probe);
    if (!info) continue;
    // Paths that start with "/dev/tty." are left out of the list.
    if (info->path.size() >= 9 && info->path.compare(0, 9, "/dev/tty.") == 0) continue;
    out.push_back({info->path, port_description(*info)});
  }
  return out;
}

namespace {

bool is_serial_base(const DeviceNode& node, const char* driver) {
  return node.subsystem() == "serial-base" && node.driver() == driver;
}

}  // namespace

// Records whether the tty has a parent and what that parent's driver is, then walks further up to
// find the MODALIAS that port_info falls back on.
void read_ancestry(const DeviceNode* parent, TtyDevice& d) {
  d.has_parent = parent != nullptr;
  if (!parent) return;
  d.parent_driver = parent->driver();
  // Since Linux 6.5 the serial core puts a port device (driver "port") and
  // its controller (driver "ctrl") between the tty and the UART's own device,
  // so the UART driver is found two levels further up.
  if (is_serial_base(*parent, "port")) {
    auto ctrl = parent->parent();
    if (ctrl && is_serial_base(*ctrl, "ctrl"))
      if (auto uart = ctrl->parent()) d.parent_driver = uart->driver();
  }
  // up_owned keeps the current ancestor alive while at points to it, and each move releases the
  // one before.
  std::unique_ptr<DeviceNode> up_owned;
  const DeviceNode* at = parent;
  // Climbs at most three levels above the parent, stopping early at a usb_interface or at the top
  // of the tree. MODALIAS is read from the node where the walk stopped.
  for (int i = 0; i < 4; ++i) {
    auto up = at->parent();
    if (at->devtype() == "usb_interface" || i == 3 || !up) break;
    up_owned = std::move(up);
    at = up_owned.get();
  }
  d.walk_modalias = at->property("MODALIAS");
}

// Returns true if this program already holds the port. Otherwise it returns true only if the port
// opens and accepts a 9600-baud setting. O_NONBLOCK keeps the open from waiting for carrier, and
// O_NOCTTY stops the port from becoming the controlling terminal.
bool probe_legacy_uart(const std::string& path) {
  // A live console must keep its speed; opening it is pointless anyway, as
  // there is hardware behind a port we have open.
  if (transport::serial_port_held(path)) return true;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A port that cannot be opened, for any reason, is treated as absent.
  if (fd < 0) return false;
  termios tio{};
  bool ok = ::tcgetattr(fd, &tio) == 0;
  if (ok) {
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // The success of tcsetattr decides the result, and the descriptor is closed either way.
    ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  ::close(fd);
  return ok;
}

namespace {

// Adapts a udev_device to DeviceNode so read_ancestry can walk real devices. Any string that udev
// does not provide reads as empty.
class UdevNode : public DeviceNode {
 public:
  // `dev` stays owned by whoever passed it; parents are owned by their child.
  explicit UdevNode(udev_device* dev) : dev_(dev) {}
  std::unique_ptr<DeviceNode> parent() const override {
    // libudev ties the parent to the child's lifetime, so the wrapper takes no reference to it.
    udev_device* up = udev_device_get_parent(dev_);
    if (!up) return nullptr;
    return std::make_unique<UdevNode>(up);
  }
  std::string subsystem() const override { return text(udev_device_get_subsystem(dev_)); }
  std::string driver() const override { return text(udev_device_get_driver(dev_)); }
  std::string devtype() const override { return text(udev_device_get_devtype(dev_)); }
  std::optional<std::string> property(const char* key) const override {
    const char* v = udev_device_get_property_value(dev_, key);
    if (!v) return std::nullopt;
    return std::string(v);
  }

 private:
  static std::string text(const char* s) { return s ? s : ""; }
  udev_device* dev_;
};

// Copies everything the classification needs while dev is still alive, because the caller unrefs
// dev right after this returns.
TtyDevice read_device(udev_device* dev) {
  TtyDevice d;
  if (const char* node = udev_device_get_devnode(dev)) d.devnode = node;
  if (const char* name = udev_device_get_sysname(dev)) d.sysname = name;
  for (auto* e = udev_device_get_properties_list_entry(dev); e; e = udev_list_entry_get_next(e)) {
    const char* k = udev_list_entry_get_name(e);
    const char* v = udev_list_entry_get_value(e);
    // A property with no value is stored as an empty string, not dropped.
    if (k) d.properties[k] = v ? v : "";
  }
  auto parent = UdevNode(dev).parent();
  read_ancestry(parent.get(), d);
  return d;
}

std::string os_text(int e) { return std::strerror(e); }

}  // namespace

// If no udev context can be created, the result is an empty list, not an error. A failed enumerate
// setup or scan returns the OS error text, with a negative return code turned back into its errno.
Result<std::vector<SerialPortEntry>> list_serial_ports() {
  udev* u = udev_new();
  if (!u) return std::vector<SerialPortEntry>{};
  udev_enumerate* en = udev_enumerate_new(u);
  if (!en) {
    int e = errno;
    udev_unref(u);
    // If errno was left at 0, ENOMEM's text is reported.
    return err(os_text(e ? e : ENOMEM));
  }
  int rc = udev_enumerate_add_match_subsystem(en, "tty");
  if (rc >= 0) rc = udev_enumerate_scan_devices(en);
  if (rc < 0) {
    udev_enumerate_unref(en);
    udev_unref(u);
    return err(os_text(-rc));
  }
  std::vector<TtyDevice> devices;
  for (auto* e = udev_enumerate_get_list_entry(en); e; e = udev_list_entry_get_next(e)) {
    udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(e));
    // A listed device that udev cannot open by its syspath is skipped.
    if (!dev) continue;
    devices.push_back(read_device(dev));
    udev_device_unref(dev);
  }
  udev_enumerate_unref(en);
  udev_unref(u);
  return serial_port_entries(devices, probe_legacy_uart);
}

}  // namespace tv::lib

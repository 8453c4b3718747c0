/*
 * Tests how udev-style TtyDevice records become serial port entries. serial_port_entries picks
 * each description from bus properties, ids, modalias or the parent driver, drops some devices,
 * and calls the probe only for legacy UARTs. read_ancestry fills a TtyDevice by walking parent
 * DeviceNodes, which FakeDevice trees stand in for here. probe_legacy_uart is checked against a
 * pseudo-terminal held open by a real session, and decode_udev_escapes against hex escapes.
 */
#include "lib/serial_ports.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "transport/serial.hpp"

namespace tv::lib {
namespace {

// Every device built here has a parent with driver ftdi_sio and sysname ttyUSB0; only the node and
// properties vary, and cases change other fields afterwards.
TtyDevice usb_device(std::string node, std::map<std::string, std::string> props) {
  TtyDevice d;
  d.devnode = std::move(node);
  d.sysname = "ttyUSB0";
  d.has_parent = true;
  d.parent_driver = "ftdi_sio";
  d.properties = std::move(props);
  return d;
}

// Fails the test if called: these devices must be described without probing.
const PortProbe kNoProbe = [](const std::string&) {
  ADD_FAILURE() << "probe not expected";
  return false;
};

TEST(SerialPorts, DescriptionRules) {
  struct Case {
    const char* what;
    TtyDevice device;
    // nullopt means the device is left out. An empty string means it is listed with an empty
    // description.
    std::optional<std::string> description;  // nullopt: not listed
  };
  TtyDevice no_node = usb_device("", {});
  // devnode is reset to absent, not set to an empty string.
  no_node.devnode.reset();
  TtyDevice bad_utf8 = usb_device("/dev/ttyUSB\xFF", {{"ID_BUS", "usb"}});
  TtyDevice rfcomm;
  rfcomm.devnode = "/dev/rfcomm0";
  rfcomm.sysname = "rfcomm0";
  TtyDevice orphan;
  orphan.devnode = "/dev/tty5";
  orphan.sysname = "tty5";
  TtyDevice pci = usb_device("/dev/ttyS4", {{"ID_BUS", "pci"}});
  pci.parent_driver = "exar_serial";
  TtyDevice other = usb_device("/dev/ttyAMA0", {});
  TtyDevice weird_bus = usb_device("/dev/ttyX0", {{"ID_BUS", "platform"}});
  TtyDevice modalias = usb_device("/dev/ttyACM0", {});
  modalias.walk_modalias = "usb:v2341p0043d0001dc02dsc00dp00ic02isc02ip01in00";
  TtyDevice bad_modalias = usb_device("/dev/ttyACM1", {});
  // The modalias has a vendor field that is not hex; the expected result is a listing with an
  // empty description.
  bad_modalias.walk_modalias = "usb:vZZZZp0043";
  TtyDevice dot = usb_device("/dev/tty.usbserial", {{"ID_BUS", "pci"}});
  TtyDevice short_dot = usb_device("/dev/tty", {{"ID_BUS", "pci"}});

  // In the cases, ID_MODEL_ENC is decoded and wins over ID_MODEL. ID_MODEL's underscores become
  // spaces. A database model or the vendor name is used when nothing better exists, and bare ids
  // give "USB vvvv:pppp". Missing, unreadable or wider-than-16-bit ids drop a USB device. A pci
  // bus with ID_USB_* ids uses those ids and ignores their database model. "/dev/tty.usbserial" is
  // dropped while "/dev/tty" is kept.
  const Case cases[] = {
      {"ids only",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"}, {"ID_VENDOR_ID", "0403"}, {"ID_MODEL_ID", "6001"}}),
       "USB 0403:6001"},
      {"escaped model",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"},
                                   {"ID_VENDOR_ID", "0403"},
                                   {"ID_MODEL_ID", "6001"},
                                   {"ID_MODEL_ENC", "FT232R\\x20USB\\x20UART"},
                                   {"ID_MODEL", "FT232R_USB_UART_x"}}),
       "FT232R USB UART"},
      {"underscored model",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"},
                                   {"ID_VENDOR_ID", "067b"},
                                   {"ID_MODEL_ID", "2303"},
                                   {"ID_MODEL", "USB-Serial_Controller"}}),
       "USB-Serial Controller"},
      {"database model",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"},
                                   {"ID_VENDOR_ID", "067b"},
                                   {"ID_MODEL_ID", "2303"},
                                   {"ID_MODEL_FROM_DATABASE", "PL2303 Serial Port"}}),
       "PL2303 Serial Port"},
      {"manufacturer when no product",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"},
                                   {"ID_VENDOR_ID", "10c4"},
                                   {"ID_MODEL_ID", "ea60"},
                                   {"ID_VENDOR", "Silicon_Labs"}}),
       "Silicon Labs"},
      {"missing product id", usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"}, {"ID_VENDOR_ID", "0403"}}),
       std::nullopt},
      {"unreadable vendor id",
       usb_device("/dev/ttyUSB0", {{"ID_BUS", "usb"}, {"ID_VENDOR_ID", "xyz"}, {"ID_MODEL_ID", "6001"}}),
       std::nullopt},
      {"vendor id beyond 16 bits",
       usb_device("/dev/ttyUSB0",
                  {{"ID_BUS", "usb"}, {"ID_VENDOR_ID", "10403"}, {"ID_MODEL_ID", "6001"}}),
       std::nullopt},
      {"pci with usb ids",
       usb_device("/dev/ttyS5", {{"ID_BUS", "pci"},
                                 {"ID_USB_VENDOR_ID", "0403"},
                                 {"ID_USB_MODEL_ID", "6010"},
                                 {"ID_USB_MODEL_FROM_DATABASE", "never used"}}),
       "USB 0403:6010"},
      {"pci", pci, "PCI"},
      {"bluetooth", rfcomm, "Bluetooth"},
      {"no parent", orphan, std::nullopt},
      {"no node", no_node, std::nullopt},
      {"node not UTF-8", bad_utf8, std::nullopt},
      {"other", other, ""},
      {"unknown bus", weird_bus, ""},
      {"usb from modalias", modalias, "USB 2341:0043"},
      {"unreadable modalias", bad_modalias, ""},
      {"dot path", dot, std::nullopt},
      {"short dot path", short_dot, "PCI"},
  };
  for (const auto& c : cases) {
    // Each device is given alone, so an entry can only be that device's.
    auto entries = serial_port_entries({c.device}, kNoProbe);
    if (!c.description) {
      EXPECT_TRUE(entries.empty()) << c.what;
    } else {
      ASSERT_EQ(entries.size(), 1u) << c.what;
      EXPECT_EQ(entries[0].description, *c.description) << c.what;
      // The entry's name is the device node path itself.
      EXPECT_EQ(entries[0].name, *c.device.devnode) << c.what;
    }
  }
}

// A serial8250 parent makes the port a legacy UART. The absent one is probed too, then dropped,
// and the present one is listed with an empty description.
TEST(SerialPorts, LegacyUartsAreProbedOnce) {
  TtyDevice uart;
  uart.devnode = "/dev/ttyS0";
  uart.sysname = "ttyS0";
  uart.has_parent = true;
  uart.parent_driver = "serial8250";
  TtyDevice absent = uart;
  absent.devnode = "/dev/ttyS1";
  std::vector<std::string> probed;
  auto probe = [&](const std::string& p) {
    probed.push_back(p);
    return p == "/dev/ttyS0";
  };
  auto entries = serial_port_entries({uart, absent}, probe);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "/dev/ttyS0");
  EXPECT_EQ(entries[0].description, "");
  // Each UART is probed exactly once, in input order.
  EXPECT_EQ(probed, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1"}));
}

// A device tree as sysfs and udev show it, for the walk from a tty upwards.
struct FakeDevice {
  std::string subsystem, driver, devtype;
  std::map<std::string, std::string> properties;
  // Parents are shared, so several cases can hang different chains over one platform device.
  std::shared_ptr<FakeDevice> parent;
};

class FakeNode : public DeviceNode {
 public:
  explicit FakeNode(std::shared_ptr<FakeDevice> d) : d_(std::move(d)) {}
  // Each call wraps the parent in a fresh FakeNode; nullptr marks the top of the tree and ends the
  // walk.
  std::unique_ptr<DeviceNode> parent() const override {
    return d_->parent ? std::make_unique<FakeNode>(d_->parent) : nullptr;
  }
  std::string subsystem() const override { return d_->subsystem; }
  std::string driver() const override { return d_->driver; }
  std::string devtype() const override { return d_->devtype; }
  // A key that is absent gives nullopt rather than an empty string.
  std::optional<std::string> property(const char* key) const override {
    auto it = d_->properties.find(key);
    if (it == d_->properties.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::shared_ptr<FakeDevice> d_;
};

std::shared_ptr<FakeDevice> device(std::string subsystem, std::string driver,
                                   std::shared_ptr<FakeDevice> parent = nullptr) {
  auto d = std::make_shared<FakeDevice>();
  d->subsystem = std::move(subsystem);
  d->driver = std::move(driver);
  d->parent = std::move(parent);
  return d;
}

// Legacy UARTs are probed whether the tty hangs straight from the 8250
// platform device (older kernels) or from the serial core's port and
// controller devices below it (Linux 6.5 and later).
TEST(SerialPorts, LegacyUartsAreFoundInBothSysfsLayouts) {
  // platform and pnp each sit under an empty root device, so the walk has one more level above
  // them.
  auto platform = device("platform", "serial8250", device("", ""));
  auto pnp = device("pnp", "serial", device("", ""));
  auto usb_interface = device("usb", "ftdi_sio");
  usb_interface->devtype = "usb_interface";
  usb_interface->properties["MODALIAS"] = "usb:v0403p6001d0600dc00dsc00dp00icFFiscFFipFFin00";
  struct Case {
    const char* what;
    std::shared_ptr<FakeDevice> parent;  // of the tty
    bool probed;
  };
  // The probe happens only when the 8250 device is the tty's direct parent, or sits above a
  // serial-base port whose own parent is a serial-base ctrl. A port with no ctrl, another device
  // in between, or another UART driver means no probe.
  const Case cases[] = {
      {"8250 parent (before 6.5)", platform, true},
      {"8250 above port and ctrl (6.5 on)",
       device("serial-base", "port", device("serial-base", "ctrl", platform)), true},
      {"another UART driver above port and ctrl",
       device("serial-base", "port", device("serial-base", "ctrl", pnp)), false},
      {"port without its controller", device("serial-base", "port", platform), false},
      {"8250 above something else", device("tty", "other", platform), false},
      {"usb serial", device("usb-serial", "ftdi_sio", usb_interface), false},
  };
  for (const auto& c : cases) {
    TtyDevice tty;
    tty.devnode = "/dev/ttyS3";
    tty.sysname = "ttyS3";
    FakeNode parent(c.parent);
    read_ancestry(&parent, tty);
    // Every chain here has a parent, whether or not it leads to a probe.
    EXPECT_TRUE(tty.has_parent) << c.what;
    // Each case runs twice, once with a probe that finds the UART and once with one that does not.
    for (bool answers : {true, false}) {
      int probes = 0;
      auto entries = serial_port_entries({tty}, [&](const std::string& path) {
        ++probes;
        EXPECT_EQ(path, "/dev/ttyS3") << c.what;
        return answers;
      });
      EXPECT_EQ(probes, c.probed ? 1 : 0) << c.what;
      // An absent UART is not listed; anything not probed is.
      EXPECT_EQ(entries.size(), !c.probed || answers ? 1u : 0u) << c.what << " answers " << answers;
    }
  }
}

TEST(SerialPorts, TheWalkForAUsbInterfaceReadsItsModalias) {
  // The interface carries driver cdc_acm and a MODALIAS. The walk copies both into the tty, and
  // the v and p fields then give "USB 2341:0043" without a probe.
  auto interface = device("usb", "cdc_acm", device("usb", "usb"));
  interface->devtype = "usb_interface";
  interface->properties["MODALIAS"] = "usb:v2341p0043d0001dc02dsc00dp00ic02isc02ip01in00";
  TtyDevice tty;
  tty.devnode = "/dev/ttyACM0";
  tty.sysname = "ttyACM0";
  FakeNode parent(interface);
  read_ancestry(&parent, tty);
  EXPECT_EQ(tty.parent_driver, "cdc_acm");
  auto entries = serial_port_entries({tty}, kNoProbe);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description, "USB 2341:0043");

  TtyDevice orphan;
  // A null start node leaves has_parent false.
  read_ancestry(nullptr, orphan);
  EXPECT_FALSE(orphan.has_parent);
}

TEST(SerialPorts, KeepsEnumerationOrder) {
  auto a = usb_device("/dev/ttyUSB1", {{"ID_BUS", "pci"}});
  auto b = usb_device("/dev/ttyUSB0", {{"ID_BUS", "pci"}});
  // Entries come back in input order, ttyUSB1 before ttyUSB0, with no sorting by name.
  auto entries = serial_port_entries({a, b}, kNoProbe);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "/dev/ttyUSB1");
  EXPECT_EQ(entries[1].name, "/dev/ttyUSB0");
}

TEST(SerialPorts, RealEnumerationDoesNotFail) {
  auto ports = list_serial_ports();
  ASSERT_TRUE(ports.ok()) << ports.error();
  // Enumerates the host's real ports; rfind at position 0 tests only that each name starts with
  // "/dev/".
  for (const auto& p : *ports) EXPECT_EQ(p.name.rfind("/dev/", 0), 0u) << p.name;
}

// A console in use keeps its speed when the list is refreshed (as root the
// exclusive flag does not stop another open); it stays listed.
TEST(SerialPorts, ProbeLeavesALiveSessionsPortAlone) {
  // openpty gives both ends and the slave's path; the symlink shows the probe treats a link to a
  // held port the same as the port.
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::string link = std::filesystem::temp_directory_path() /
                           ("tv-console-" + std::to_string(::getpid()));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(name, link);
  auto speed = [&] {
    termios t{};
    ::tcgetattr(slave, &t);
    return ::cfgetospeed(&t);
  };
  {
    // The session opens through the link at 115200, and the slave's speed no longer being B9600
    // shows those settings took effect.
    auto port = transport::open_serial(link, 115200);
    ASSERT_TRUE(port.ok()) << port.error();
    const auto live = speed();
    ASSERT_NE(live, B9600);
    EXPECT_TRUE(probe_legacy_uart(name));
    EXPECT_TRUE(probe_legacy_uart(link));
    // Both probes report the port present, and the unchanged speed shows neither reconfigured it
    // while the session held it.
    EXPECT_EQ(speed(), live);
    port->close();
  }
  // Once closed it is probed again.
  for (int i = 0; i < 100 && transport::serial_port_held(name); ++i)
    ::usleep(20000);
  EXPECT_FALSE(transport::serial_port_held(name));
  EXPECT_TRUE(probe_legacy_uart(name));
  // With the port free, the probe itself leaves the slave at B9600.
  EXPECT_EQ(speed(), B9600);
  std::filesystem::remove(link);
  ::close(slave);
  ::close(master);
}

TEST(SerialPorts, UdevEscapes) {
  // \x20 and \x2f become a space and a slash. The incomplete "\x2" at the end is kept as written.
  // The two escapes in the last case become two raw bytes.
  EXPECT_EQ(decode_udev_escapes("A\\x20B\\x2fC"), "A B/C");
  EXPECT_EQ(decode_udev_escapes("trailing\\x2"), "trailing\\x2");
  EXPECT_EQ(decode_udev_escapes("\\xc3\\xa9"), "\xC3\xA9");
}

}  // namespace
}  // namespace tv::lib

#include "lib/serial_ports.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "transport/serial.hpp"

namespace tv::lib {
namespace {

TtyDevice usb_device(std::string node, std::map<std::string, std::string> props) {
  TtyDevice d;
  d.devnode = std::move(node);
  d.sysname = "ttyUSB0";
  d.has_parent = true;
  d.parent_driver = "ftdi_sio";
  d.properties = std::move(props);
  return d;
}

const PortProbe kNoProbe = [](const std::string&) {
  ADD_FAILURE() << "probe not expected";
  return false;
};

TEST(SerialPorts, DescriptionRules) {
  struct Case {
    const char* what;
    TtyDevice device;
    std::optional<std::string> description;  // nullopt: not listed
  };
  TtyDevice no_node = usb_device("", {});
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
  bad_modalias.walk_modalias = "usb:vZZZZp0043";
  TtyDevice dot = usb_device("/dev/tty.usbserial", {{"ID_BUS", "pci"}});
  TtyDevice short_dot = usb_device("/dev/tty", {{"ID_BUS", "pci"}});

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
    auto entries = serial_port_entries({c.device}, kNoProbe);
    if (!c.description) {
      EXPECT_TRUE(entries.empty()) << c.what;
    } else {
      ASSERT_EQ(entries.size(), 1u) << c.what;
      EXPECT_EQ(entries[0].description, *c.description) << c.what;
      EXPECT_EQ(entries[0].name, *c.device.devnode) << c.what;
    }
  }
}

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
  EXPECT_EQ(probed, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1"}));
}

TEST(SerialPorts, KeepsEnumerationOrder) {
  auto a = usb_device("/dev/ttyUSB1", {{"ID_BUS", "pci"}});
  auto b = usb_device("/dev/ttyUSB0", {{"ID_BUS", "pci"}});
  auto entries = serial_port_entries({a, b}, kNoProbe);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "/dev/ttyUSB1");
  EXPECT_EQ(entries[1].name, "/dev/ttyUSB0");
}

TEST(SerialPorts, RealEnumerationDoesNotFail) {
  auto ports = list_serial_ports();
  ASSERT_TRUE(ports.ok()) << ports.error();
  for (const auto& p : *ports) EXPECT_EQ(p.name.rfind("/dev/", 0), 0u) << p.name;
}

// A console in use keeps its speed when the list is refreshed (as root the
// exclusive flag does not stop another open); it stays listed.
TEST(SerialPorts, ProbeLeavesALiveSessionsPortAlone) {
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
    auto port = transport::open_serial(link, 115200);
    ASSERT_TRUE(port.ok()) << port.error();
    const auto live = speed();
    ASSERT_NE(live, B9600);
    EXPECT_TRUE(probe_legacy_uart(name));
    EXPECT_TRUE(probe_legacy_uart(link));
    EXPECT_EQ(speed(), live);
    port->close();
  }
  // Once closed it is probed again.
  for (int i = 0; i < 100 && transport::serial_port_held(name); ++i)
    ::usleep(20000);
  EXPECT_FALSE(transport::serial_port_held(name));
  EXPECT_TRUE(probe_legacy_uart(name));
  EXPECT_EQ(speed(), B9600);
  std::filesystem::remove(link);
  ::close(slave);
  ::close(master);
}

TEST(SerialPorts, UdevEscapes) {
  EXPECT_EQ(decode_udev_escapes("A\\x20B\\x2fC"), "A B/C");
  EXPECT_EQ(decode_udev_escapes("trailing\\x2"), "trailing\\x2");
  EXPECT_EQ(decode_udev_escapes("\\xc3\\xa9"), "\xC3\xA9");
}

}  // namespace
}  // namespace tv::lib

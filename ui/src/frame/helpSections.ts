export interface HelpSection {
  title: string;
  body: string[];
}

export const HelpSections: HelpSection[] = [
  {
    title: 'Getting started',
    body: [
      '1. Pick the manufacturer and model of your switch at the top. The OS box fills in by itself; you only need to change it on Extreme Universal switches, which run either Switch Engine or Fabric Engine.',
      '2. Choose how to connect (Serial, SSH or Telnet), enter the login and press Connect.',
      '3. Use the Read tab to pull the running config, the MAC table and the multicast groups. Everything the app sends is shown in the terminal at the bottom, where you can type your own commands at any time.',
    ],
  },
  {
    title: 'Serial (console) connections',
    body: [
      'Plug in the USB console cable and press ↻ if the port is not listed. Port names look like COM3 on Windows, /dev/cu.usbserial-… on macOS and /dev/ttyUSB0 on Linux.',
      'The baud rate is filled in for the model: 115200 for Cisco C1300, CBS and SG300, Aruba CX and Netgear M4xxx; 9600 for Aruba 2530/2930 and Extreme. If you see garbage or nothing at all, try the other rate.',
      'On Linux, when the port will not open, add your user to the dialout group ("sudo usermod -aG dialout $USER") and log in again.',
      'Most console cables use an FTDI, Prolific or Silicon Labs (CP210x) chip; the chip maker supplies the driver.',
    ],
  },
  {
    title: 'SSH and Telnet',
    body: [
      "Your computer needs an address in the switch's management subnet.",
      'The SG300 and other older switches offer only old SSH ciphers; the app supports them. If SSH still fails, check that SSH is enabled on the switch ("ip ssh server") and that a key has been generated ("crypto key generate rsa").',
      'The SG300 may ask for the user name and password again after SSH connects; the app answers that prompt for you.',
      'Telnet sends the password unencrypted, so use it only on isolated networks.',
    ],
  },
  {
    title: 'Logging in',
    body: [
      'Cisco Business switches leave the factory with the user name cisco and the password cisco. The Catalyst 1300 and the CBS series make you choose a new user name and password at the first login; do that in the terminal, then connect again with the new login.',
      "On a '>' prompt the app sends 'enable' and uses the Enable password box, or the login password when that box is empty.",
    ],
  },
  {
    title: 'MAC table and IP addresses',
    body: [
      "Pull MAC table lists every learned MAC address with its port and VLAN. 'Hide the switch's own MACs' removes the switch's CPU entries.",
      "Resolve IPs (switch ARP) matches IP addresses from the switch's ARP table. This works best when the switch routes between VLANs; a layer 2 switch knows only the few devices that talked to it.",
      "Scan subnet pings every address of the subnet you type (for example 10.10.20.0/24) from this computer and then reads this computer's ARP cache, so the computer must be on that VLAN. Devices that ignore ping are usually still found.",
      'Export CSV saves the table as it is shown, with your filter applied.',
    ],
  },
  {
    title: 'Multicast',
    body: [
      'The multicast table shows the IGMP snooping groups per VLAN with the ports that joined each group. An empty list usually means that snooping is off or that there is no querier on that VLAN.',
      'The Probably column is a best guess at what each group carries (PTP clock, Dante discovery, sACN universe, SAP…). Dante multicast flows and sACN both use 239.255.x.x, so those are listed as either.',
      'Querier shows per VLAN whether the querier is on, which device is the querier right now and its IGMP version. Every VLAN carrying Dante or other multicast needs exactly one active querier.',
      "If the table cannot be read, tick Show the switch's raw output.",
    ],
  },
  {
    title: 'Write tab',
    body: [
      'Fill in the form, or Import JSON… a saved configuration (see docs/config-example.json for an example). Export JSON… saves the form for the next switch.',
      'Anything left blank is left as it is on the switch. Three-state checkboxes are ticked (on), unticked (off) or show a dash (leave it alone); click to cycle through them.',
      'VLANs: ID, name and an optional IP address with prefix, such as 10.10.20.1/24. Tick Querier on VLANs that carry Dante or other multicast when nothing else is a querier. Remove deletes the VLAN from the switch.',
      'Disable Green Ethernet turns off Cisco energy-detect, short-reach and 802.3az Energy Efficient Ethernet (EEE), which can upset Dante clocking. A setting the model lacks is skipped and listed in the result.',
      'Immediate leave per VLAN stops sending a group to a port as soon as its device leaves; use it on VLANs with one device per port. Jumbo frames take effect only after a reboot.',
      'DHCP server: each pool has a network as CIDR, an optional first and last address, a gateway, DNS servers and a lease in days. Each pool needs a VLAN with an address in that subnet. Remove deletes a pool.',
      'Management access turns SSH, Telnet, Web (HTTP) and Web (HTTPS) on or off; these lines are sent last. Turning off the protocol you are connected with may drop the session; with all of them off only the console port is left.',
      "QoS: Default leaves the switch's QoS settings alone; Audinate, Shure and QLAN trust DSCP and map it to queues.",
      'Ports: make profiles first. Load ports from switch brings in every port with its description, VLAN and shutdown state; each distinct VLAN setup becomes a profile named after its VLAN, and an existing matching profile is reused. Cisco general-mode ports come in as trunks. Click ports, shift-click for a range, pick a profile and press Assign. Ranges like 1-8 can be typed in the table.',
      'The preview on the right is exactly what will be sent. Save commands… writes it to a text file.',
      'Send to switch first saves a backup of the running config on this computer, then sends the commands one by one and stops at the first one the switch rejects. With Save to startup config ticked it finishes with "copy running-config startup-config".',
      "SG300 only: inter-VLAN routing needs 'set system mode router', which reboots the switch and may clear its configuration; the app never sends it.",
      'Writing is available for Cisco Catalyst 1300, CBS and SG300/SG350 so far. Other switches are read-only for now.',
    ],
  },
  {
    title: 'Terminal tips',
    body: [
      "Click in the terminal and type as in any terminal program. Typing is paused while the app runs a command, so the two don't mix.",
      'Paging is turned off when you connect (terminal datadump on Cisco), so long output scrolls straight through.',
    ],
  },
  {
    title: 'Updates',
    body: [
      'At start-up Tessavane looks for a new version and, when there is one, installs it and restarts by itself. Check for updates at the bottom of Help does the same on demand.',
    ],
  },
  {
    title: 'Support status',
    body: [
      'The Cisco Catalyst 1300, CBS and SG300/SG350 are the fully supported family.',
      'Aruba, Netgear, Extreme and Ubiquiti switches connect and pull the running config; their MAC and multicast tables are read on a best-effort basis, which the yellow note in the status bar signals.',
      'Ubiquiti EdgeSwitch uses its own CLI over SSH, telnet or the console.',
      'UniFi switches are reached over SSH with the device SSH user name and password from the UniFi controller (Settings > System > Advanced); Tessavane opens the switch CLI itself. USW Lite, Flex and Ultra have no switch CLI.',
      'UniFi switches are read-only, because the controller overwrites any change made on the switch.',
    ],
  },
];

import { describe, expect, it } from 'vitest';
import { guessMulticastGroup, parseIpv4 } from './multicast';

describe('parseIpv4', () => {
  it.each([
    ['10.0.0.1', [10, 0, 0, 1]],
    ['  239.255.0.1 ', [239, 255, 0, 1]],
    ['0.0.0.0', [0, 0, 0, 0]],
    ['255.255.255.255', [255, 255, 255, 255]],
    ['10.0.0.', null],
    ['256.1.1.1', null],
    ['10.0.0', null],
    ['10.0.0.1.2', null],
    ['10.0.-1.1', null],
    ['10.0.x.1', null],
    ['(10.0.0.1)', null],
    ['', null],
  ])('%j gives %j', (text, want) => {
    expect(parseIpv4(text)).toEqual(want);
  });
});

describe('guessMulticastGroup', () => {
  it.each([
    ['239.255.0.1', 'sACN (E1.31) universe 1, a Dante multicast flow, or an NDI multicast stream'],
    ['239.255.249.255', 'sACN (E1.31) universe 63999, a Dante multicast flow, or an NDI multicast stream'],
    ['239.255.250.0', 'Dante multicast flow or NDI multicast stream'],
    ['239.255.0.0', 'Dante multicast flow or NDI multicast stream'],
    ['239.255.255.250', 'SSDP / UPnP / WS-Discovery (incl. Q-SYS PTZ-IP cameras)'],
    [' 224.0.0.251 ', 'mDNS / Bonjour (device discovery: Dante, NDI, AirPlay…)'],
    ['224.0.0.231', 'Dante discovery / control'],
    ['224.0.0.99', 'Local network control (link-local)'],
    ['224.0.23.175', 'Q-SYS discovery (QDP)'],
    ['224.0.23.176', 'Q-SYS peripheral firmware update'],
    ['224.0.23.185', 'Q-SYS peripheral firmware update'],
    ['224.0.23.186', 'Internet-wide multicast'],
    ['233.252.1.1', 'Q-SYS video endpoint stream (NV series)'],
    ['233.253.1.1', 'Q-SYS camera stream'],
    ['233.254.1.1', 'Q-SYS AES67 transmitter'],
    ['233.229.24.1', 'Q-SYS video endpoint stream (large-scale range)'],
    ['233.237.31.9', 'Q-SYS camera stream (large-scale range)'],
    ['233.245.28.0', 'Q-SYS AES67 transmitter (large-scale range)'],
    ['233.229.1.1', 'GLOP / public multicast'],
    ['233.229.32.1', 'GLOP / public multicast'],
    ['233.100.24.1', 'GLOP / public multicast'],
    ['225.168.0.1', 'Visionary Solutions AV over IP stream (default range)'],
    ['225.169.3.4', 'Visionary Solutions AV over IP stream (default range)'],
    ['225.170.0.1', 'Internet-wide multicast'],
    ['239.69.1.2', 'AES67 audio stream (Dante AES67 default range, likely)'],
    ['239.192.0.1', 'Organisation-local scope (often AV over IP video)'],
    ['239.195.0.1', 'Organisation-local scope (often AV over IP video)'],
    ['239.196.0.1', 'Administratively scoped (site-chosen, often AV over IP video)'],
    ['232.1.1.1', 'Source-specific multicast (SSM)'],
    ['238.1.1.1', 'Internet-wide multicast'],
    ['240.0.0.1', ''],
    ['192.168.1.1', ''],
    ['(239.1.1.1)', ''],
    ['not an address', ''],
  ])('%j', (group, want) => {
    expect(guessMulticastGroup(group)).toBe(want);
  });
});

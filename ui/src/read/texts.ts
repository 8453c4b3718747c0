// The Read tab's own words.
export const subTabs = [
  ['config', 'Running config'],
  ['mac', 'MAC table'],
  ['multicast', 'Multicast'],
  ['querier', 'Querier'],
] as const;

export type SubTab = (typeof subTabs)[number][0];

export const busyTexts = {
  config: 'Reading running config…',
  mac: 'Reading MAC address table…',
  arp: 'Reading the switch ARP table…',
  scan: (subnet: string) => `Scanning ${subnet}…`,
  multicast: 'Reading multicast groups…',
  querier: 'Reading IGMP querier status…',
};

export function arpNotice(n: number): string {
  if (n === 0) return 'The switch ARP table had no entries.';
  return n === 1
    ? `Found ${n} IP address in the switch ARP table.`
    : `Found ${n} IP addresses in the switch ARP table.`;
}

export function scanNotice(n: number, subnet: string): string {
  return n === 1 ? `Found ${n} device on ${subnet}.` : `Found ${n} devices on ${subnet}.`;
}

export const savedNotice = (path: string) => `Saved to ${path}`;

export const emptyText = (connected: boolean, what: string) =>
  connected ? `Pull ${what} to see it here.` : 'Connect to a switch first.';

export const noGroupsText =
  'No multicast groups found. Either nothing on the switch has joined a group yet, IGMP snooping is off, or there is no querier on the VLAN (without one, devices stop reporting their groups after a few minutes).';

export const noTableText = (command: string) =>
  `Couldn't lay this out as a table, so here is what the switch returned for ${command}.`;

export const nothingReturnedText = 'The switch returned nothing. IGMP snooping may be off.';

export const countText = (shown: number, total: number) => `${shown} of ${total} entries`;

#!/usr/bin/env python3
"""The Read tab in the real web view against the fake switch behind busybox
telnetd on a loopback address of its own (port 23, as the page fixes it),
serving real captures. The subnet scan runs against fake `ping` and `arp`
programs first on PATH, so nothing real is pinged.
Run with a display (tests/e2e/with_xvfb.sh): read_tab_test.py APP [ARTIFACT-DIR]"""

import csv
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness as h  # noqa: E402

APP = None
ARTIFACTS = None
FIXTURES = os.path.join(HERE, 'read_tab')
CAPTURES = os.path.join(HERE, '..', 'fixtures', 'captures')


def write_program(path, text):
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, 0o755)


class ReadTab(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.peers = h.telnet_peers('tv-read-')
        outputs = [('show ip igmp snooping groups', 'show_ip_igmp_snooping_groups.txt'),
                   ('show ip igmp snooping interface 1', 'igmp_vlan_1.txt'),
                   ('show ip igmp snooping interface 222', 'igmp_vlan_222.txt')]
        args = []
        for command, name in outputs:
            args += ['--output', '%s=%s' % (command, os.path.join(FIXTURES, name))]
        cls.peers.telnet_switch('--dialect', 'cisco-cbs', *args)
        bindir = os.path.join(cls.tmp, 'bin')
        os.mkdir(bindir)
        cls.ping_log = os.path.join(cls.tmp, 'pings')
        write_program(os.path.join(bindir, 'ping'), '#!/bin/sh\necho "$@" >> %s\nexit 1\n' % cls.ping_log)
        write_program(os.path.join(bindir, 'arp'),
                      '#!/bin/sh\ncase "$1" in -a|-an) exec cat %s ;; esac\nexit 2\n'
                      % os.path.join(FIXTURES, 'arp_cache.txt'))
        cls.csv_path = os.path.join(cls.tmp, 'mac.csv')
        cls.dialog_log = os.path.join(cls.tmp, 'dialogs.log')
        script = os.path.join(cls.tmp, 'dialogs')
        with open(script, 'w') as f:
            f.write('save %s\n' % cls.csv_path)
        path = os.environ['PATH']
        os.environ['PATH'] = bindir + ':' + path
        try:
            cls.d = h.start_app(APP, ['--dialog-script', script, '--dialog-log', cls.dialog_log],
                                data_home=os.path.join(cls.tmp, 'data'))
        finally:
            os.environ['PATH'] = path

    @classmethod
    def tearDownClass(cls):
        h.stop_telnet_app(cls)

    def shot(self, name):
        h.shot(self.d, ARTIFACTS, name)

    def wait(self, check, what, timeout=30):
        if not h.wait_for(check, timeout):
            self.fail('timed out waiting for %s; the page shows:\n%s'
                      % (what, self.d.script('return document.body.innerText')))

    def exists(self, css):
        return self.d.script('return !!document.querySelector(arguments[0])', css)

    def notice(self):
        return h.message_text(self.d)

    def cells(self, rows_css):
        return self.d.script('''
            return [...document.querySelectorAll(arguments[0])]
                .map((r) => [...r.cells].map((c) => c.textContent));''', rows_css)

    def shown_rows(self):
        return self.cells('.read table tbody tr[data-row]')

    def test_large_table_scrolls_through_every_row(self):
        d = self.d
        rows = 3000
        table = os.path.join(self.tmp, 'large.txt')
        with open(table, 'w') as f:
            f.write('    Vlan          Mac Address         Port       Type\n'
                    '------------ --------------------- ---------- ----------\n')
            for i in range(rows):
                f.write('    %d    02:00:00:00:%02x:%02x    gi%d/0/%d    dynamic\n'
                        % (1 + i % 4, i >> 8, i & 255, 1 + i % 2, 1 + i % 24))
        with h.Peers(h.loopback_address(ports=(23,))) as large:
            large.telnet_switch('--dialect', 'cisco-cbs', '--output', 'show mac address-table=' + table)
            h.connect(d, 'telnet', large.address, 'admin', 'secret')
            try:
                self.scroll_large_table(rows)
            finally:
                self.disconnect()

    def disconnect(self):
        h.press(self.d, 'Disconnect')
        self.wait(lambda: 'Not connected' in h.status_text(self.d), 'the disconnect')

    def scroll_large_table(self, rows):
        d = self.d
        h.press(d, 'MAC table')
        h.press(d, 'Pull MAC table')
        self.wait(lambda: h.text_of(d, '.read .count') == '%d of %d entries' % (rows, rows), 'the large table', 60)
        self.assertLess(len(self.shown_rows()), 500)
        self.assertEqual(self.shown_rows()[0][:3], ['gi1/0/1', '1', '02:00:00:00:00:00'])
        # Wherever the panel is scrolled to, rows fill it; at the end the
        # last row is there.
        for where in ('0.5', '1'):
            d.script('const p = document.querySelector(".panel"); '
                     'p.scrollTop = (p.scrollHeight - p.clientHeight) * %s;' % where)
            self.wait(lambda: d.script('''
                const p = document.querySelector('.panel').getBoundingClientRect();
                const e = document.elementFromPoint(p.left + 40, p.bottom - 20);
                return !!e && e.tagName === 'TD';'''), 'rows in view at %s' % where)
        self.wait(lambda: self.shown_rows()[-1][:3] == ['gi2/0/24', '4', '02:00:00:00:0b:b7'],
                  'the last row at the end')
        self.shot('mac-table-large-end')
        d.script('document.querySelector(".panel").scrollTop = 0')

    def test_pulls_resolves_scans_filters_and_exports(self):
        d = self.d
        h.connect(d, 'telnet', self.peers.address, 'admin', 'secret')
        self.addCleanup(self.disconnect)
        h.press(d, 'Running config')

        # Running configuration, exactly as the switch printed it.
        h.press(d, 'Pull running config')
        self.wait(lambda: self.exists('.read pre.output'), 'the running config')
        with open(os.path.join(CAPTURES, 'napalm-s350/test_get_config/CBS350-24P-4G/show_running_config.txt')) as f:
            want = f.read()
        got = d.script('return document.querySelector(".read pre.output").textContent')
        self.assertEqual(got.replace('\r\n', '\n').strip(), want.replace('\r\n', '\n').strip())
        self.shot('running-config')

        # MAC table: the switch's own entry (port 0, self) is hidden.
        h.press(d, 'MAC table')
        h.press(d, 'Pull MAC table')
        self.wait(lambda: h.text_of(d, '.read .count') == '12 of 13 entries', 'the MAC table')
        rows = self.shown_rows()
        self.assertEqual([r[0] for r in rows],
                         ['gi1', 'gi1', 'gi2', 'gi2', 'gi2', 'gi3', 'gi3', 'gi7', 'gi8', 'gi9', 'gi27', 'gi28'])
        self.assertEqual(rows[0], ['gi1', '400', '00:00:bc:39:be:03', '', 'dynamic'])

        # The switch's ARP table knows one address, of a MAC not in the table.
        h.press(d, 'Resolve IPs (switch ARP)')
        self.wait(lambda: self.notice() == 'Found 1 IP address in the switch ARP table.', 'the ARP notice')

        h.send_keys(d, 'input[placeholder="Subnet, e.g. 10.10.20.0/24"]', '10.77.0.0/24')
        h.press(d, 'Scan subnet')
        self.wait(lambda: self.notice() == 'Found 3 devices on 10.77.0.0/24.', 'the scan notice', timeout=60)
        with open(self.ping_log) as f:
            pings = sorted(f.read().split('\n')[:-1], key=lambda a: int(a.rsplit('.', 1)[1]))
        self.assertEqual(pings, ['-c 1 -W 1 10.77.0.%d' % i for i in range(1, 255)])
        ips = {r[2]: r[3] for r in self.shown_rows()}
        self.assertEqual(ips['00:1d:9c:a1:46:86'], '10.77.0.20')
        self.assertEqual(ips['00:0e:f0:5a:19:f1'], '10.77.0.40')
        self.assertEqual(ips['00:0e:f0:4b:30:02'], '')
        self.shot('mac-table')

        # The filter matches the resolved IP; the export writes what is shown.
        h.send_keys(d, 'input[placeholder="Filter by port, MAC, IP or VLAN"]', '10.77')
        self.wait(lambda: h.text_of(d, '.read .count') == '3 of 13 entries', 'the filter')
        shown = self.shown_rows()
        self.assertEqual([r[0] for r in shown], ['gi7', 'gi8', 'gi27'])
        h.press(d, 'Export CSV…')
        self.wait(lambda: self.notice() == 'Saved to ' + self.csv_path, 'the export')
        with open(self.csv_path, newline='') as f:
            self.assertTrue(f.read().endswith('\r\n'))
        with open(self.csv_path, newline='') as f:
            saved = list(csv.reader(f))
        self.assertEqual(saved[0], ['Port', 'VLAN', 'MAC Address', 'IP Address', 'Type'])
        self.assertEqual(saved[1:], shown)
        with open(self.dialog_log) as f:
            self.assertRegex(f.read(), r'^save .*"defaultPath":"switch_mac-table_\d{8}-\d{4}\.csv"')
        self.shot('mac-table-filtered')

        h.press(d, 'Multicast')
        h.press(d, 'Pull multicast groups')
        self.wait(lambda: self.exists('.read table'), 'the multicast groups')
        self.assertEqual(d.script('''
            return [...document.querySelectorAll('.read table tbody tr')]
                .map((r) => [...r.cells].map((c) => c.textContent));'''), [
            ['1', '239.255.255.250', 'SSDP / UPnP / WS-Discovery (incl. Q-SYS PTZ-IP cameras)', 'gi3'],
            ['300', '239.255.0.1',
             'sACN (E1.31) universe 1, a Dante multicast flow, or an NDI multicast stream', 'gi7, gi8'],
            ['300', '224.0.1.129', 'PTP clock sync, default domain (Dante PTP v1 / AES67 PTP v2 announce, '
             'sync, follow-up)', 'gi9'],
            ['400', '239.69.1.2', 'AES67 audio stream (Dante AES67 default range, likely)', 'gi1']])
        self.shot('multicast')

        h.press(d, 'Querier')
        h.press(d, 'Pull querier status')
        self.wait(lambda: self.exists('.read table'), 'the querier table')
        self.assertEqual(d.script('''
            const t = document.querySelector('.read table');
            return [[...t.tHead.rows[0].cells].map((c) => c.textContent),
                    ...[...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent))];'''), [
            ['VLAN', 'Querier admin', 'Querier oper', 'Querier version', 'Querier address'],
            ['1', 'Enabled', 'Enabled', '2', '10.7.3.1'],
            ['222', 'Disabled', 'Disabled', '', '']])
        self.shot('querier')
        h.click(d, '.read .actions .check input')
        self.wait(lambda: self.exists('.read pre.output'), 'the raw output')
        self.assertIn('show ip igmp snooping interface 222\n', h.text_of(d, '.read pre.output').replace('\r', ''))
        self.shot('querier-raw')


if __name__ == '__main__':
    APP = sys.argv.pop(1)
    if len(sys.argv) > 1:
        ARTIFACTS = sys.argv.pop(1)
        os.makedirs(ARTIFACTS, exist_ok=True)
    h.main()

#!/usr/bin/env python3
"""The Write tab in the real web view against the fake switch over telnet:
build a configuration, read the preview, send it, load the switch's ports,
export and import. Run with a display (tests/e2e/with_xvfb.sh):
write_tab_test.py PATH-TO-TEST-BUILD-BINARY [ARTIFACT-FOLDER]"""

import glob
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402

BINARY = None
ARTIFACTS = None

RUNNING_CONFIG = '''hostname stage-sw
vlan database
vlan 10,20
exit
interface vlan 20
 name "Dante Primary"
 ip address 10.10.20.1 255.255.255.0
exit
interface gi1/0/1
 switchport access vlan 20
exit
interface gi1/0/2
 switchport access vlan 20
exit
interface gi1/0/3
 description "Stage box"
 switchport access vlan 20
 qos trust
exit
interface te1/0/1
 switchport mode trunk
 switchport trunk native vlan 1
 switchport trunk allowed vlan add 10,20
exit
'''

STATUS_HEAD = '''                                             Flow Link          Back   Mdix
Port     Type         Duplex  Speed Neg      ctrl State       Pressure Mode
-------- ------------ ------  ----- -------- ---- ----------- -------- -------
'''
PORTS = ['gi1/0/%d' % n for n in range(1, 9)] + ['te1/0/1']

# Values of the form's controls, in page order, with the tables' rows.
FORM_STATE = '''
const form = document.querySelector('.write-form');
return Array.from(form.querySelectorAll('input, select'), (e) =>
  e.type === 'checkbox' ? (e.indeterminate ? '-' : String(e.checked)) : e.value);
'''


class WriteTab(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.peers = h.telnet_peers('tv-write-')
        running = os.path.join(cls.tmp, 'running.txt')
        status = os.path.join(cls.tmp, 'status.txt')
        with open(running, 'w') as f:
            f.write(RUNNING_CONFIG)
        with open(status, 'w') as f:
            f.write(STATUS_HEAD + ''.join(
                '%-8s 1G-Copper    Full    1000  Enabled  Off  Up          Disabled Off\n' % p
                for p in PORTS))
        cls.switch = cls.peers.telnet_switch(
            '--hostname', 'stage-sw', '--pager-lines', '0',
            '--output', 'show running-config=' + running,
            '--output', 'show interfaces status=' + status)
        cls.exported = os.path.join(cls.tmp, 'exported.json')
        cls.again = os.path.join(cls.tmp, 'again.json')
        cls.long = os.path.join(cls.tmp, 'long.json')
        cls.unreadable = os.path.join(cls.tmp, 'unreadable.json')
        script = os.path.join(cls.tmp, 'dialogs')
        with open(script, 'w') as f:
            f.write('yes\nyes\nsave %s\nyes\nopen %s\nsave %s\nopen %s\nopen %s\n' % (
                cls.exported, cls.exported, cls.again, cls.long, cls.unreadable))
        cls.data = os.path.join(cls.tmp, 'data')
        cls.d = h.start_app(BINARY, ['--dialog-script', script,
                                     '--dialog-log', os.path.join(cls.tmp, 'dialogs.log')],
                            data_home=cls.data)
        h.connect(cls.d, 'telnet', cls.peers.address, 'admin', 'secret')
        h.press(cls.d, 'Write')

    @classmethod
    def tearDownClass(cls):
        h.stop_telnet_app(cls)

    def script(self, source, *args):
        return self.d.script(source, *args)

    def type_into(self, css, text):
        h.clear(self.d, css)
        h.send_keys(self.d, css, text)

    def preview(self):
        return h.text_of(self.d, '.write-preview pre.output') or ''

    def test_1_build_preview_and_send(self):
        d = self.d
        h.press(d, '+ Add VLAN')
        self.type_into('.write-form tbody tr input[aria-label="Name"]', 'Dante Primary')
        self.type_into('.write-form tbody tr input[aria-label="IP address/prefix"]', '10.10.20.1/24')
        h.press(d, '+ Add pool')
        self.type_into('.write-form input[aria-label="DNS servers"]', '10.10.20.5')
        h.press(d, '+ Add port row')
        self.type_into('.write-form input[aria-label="Ports"]', '1-2')
        self.type_into('.write-form input[aria-label="Description"]', 'Stage left')
        want = ['ip dhcp pool network Dante-Primary', 'dns-server 10.10.20.5',
                'interface range gi1/0/1-2']
        script = h.wait_for(lambda: all(w in self.preview() for w in want) and self.preview())
        self.assertTrue(script, self.preview())
        self.assertIn('interface vlan 10\nname "Dante Primary"\nip address 10.10.20.1 255.255.255.0',
                      script)
        self.assertTrue(script.endswith('end\ncopy running-config startup-config\n'))
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            h.screenshot(os.path.join(ARTIFACTS, 'write_tab.png'))

        before = len(self.switch.received())
        h.press(d, 'Send to switch')
        box = h.wait_for(lambda: h.text_of(d, '.write-preview .message.inline[role="status"]'), 60)
        sent = [l for l in script.splitlines() if not l.startswith('!')]
        count = len(sent) - 3  # configure terminal, end and the copy command
        self.assertIn('Sent %d of %d commands and saved to the startup config.' % (count, count),
                      box)
        with open(os.path.join(self.tmp, 'dialogs.log')) as f:
            asked = json.loads(f.readline().split(' ', 1)[1])['message']
        self.assertEqual(asked, 'Send %d commands to stage-sw? The result is saved to the '
                         'startup config.\n\nYou are connected over the network and this changes '
                         'VLAN IP addresses. If it changes the address you are connected to, the '
                         'session will drop.' % count)

        got = self.switch.received()[before:].decode().replace('\r\n', '\r').split('\r')
        self.assertEqual(got[0], 'show running-config')
        self.assertEqual(got[1:1 + len(sent)], sent)
        backups = glob.glob(os.path.join(self.data, '*', 'backups', '*_before-write_*.txt'))
        self.assertEqual(len(backups), 1)
        self.assertIn(os.path.basename(backups[0]), box)
        with open(backups[0]) as f:
            self.assertIn('interface te1/0/1', f.read())

    def test_2_load_ports(self):
        d = self.d
        h.press(d, 'Load ports from switch')
        h.wait_for(lambda: 'Loaded each port' in (h.message_text(d) or ''), 60)
        self.assertEqual(self.script(
            'return Array.from(document.querySelectorAll(".ports .port"), (b) => b.title)'),
            ['gi1/0/1: dante-primary', 'gi1/0/2: dante-primary',
             'gi1/0/3: dante-primary-2 (Stage box)', 'gi1/0/4', 'gi1/0/5', 'gi1/0/6', 'gi1/0/7',
             'gi1/0/8', 'te1/0/1: trunk'])
        self.assertEqual(self.script(
            'return Array.from(document.querySelectorAll(".write-form input[aria-label=Ports]"),'
            ' (i) => i.value)'), ['gi1/0/1-2', 'gi1/0/3', 'te1/0/1'])
        self.assertEqual(self.script(
            'return Array.from(document.querySelectorAll("tbody input[aria-label=Name]"),'
            ' (i) => i.value).slice(-3)'), ['dante-primary', 'dante-primary-2', 'trunk'])

    def test_3_export_and_import_give_the_same_form(self):
        d = self.d
        before = self.script(FORM_STATE)
        h.press(d, 'Export JSON…')
        self.assertTrue(h.wait_for(lambda: os.path.exists(self.exported)))
        with open(self.exported) as f:
            doc = json.load(f)
        self.assertEqual(doc['schema'], 'network-tool/config@1')
        self.assertEqual(list(doc['portProfiles']), ['dante-primary', 'dante-primary-2', 'trunk'])
        h.press(d, 'Reset')
        self.assertTrue(h.wait_for(lambda: self.script(FORM_STATE) != before))
        h.press(d, 'Import JSON…')
        self.assertTrue(h.wait_for(lambda: self.script(FORM_STATE) == before), (
            self.script(FORM_STATE), before))
        h.press(d, 'Export JSON…')
        self.assertTrue(h.wait_for(lambda: os.path.exists(self.again)))
        with open(self.exported) as a, open(self.again) as b:
            self.assertEqual(a.read(), b.read())

    def test_4_long_tables_show_the_rows_in_view(self):
        d = self.d
        with open(self.long, 'w') as f:
            json.dump({'vlans': [{'id': i, 'name': 'Zone %d' % i} for i in range(1, 2001)],
                       'ports': [{'range': 'gi1/0/%d' % i} for i in range(1, 301)]}, f)
        h.press(d, 'Import JSON…')
        self.assertTrue(h.wait_for(lambda: self.script(
            'return document.querySelector(".vlan-table input[aria-label=Name]").value') == 'Zone 1'))
        rendered = self.script(LONG_TABLE_ROWS)
        self.assertLess(rendered['vlans'], 200)
        self.assertLess(rendered['ports'], 200)
        # The preview of the whole document has come: the page is settled.
        self.assertTrue(h.wait_for(lambda: 'interface vlan 2000\n' in self.preview(), 60))
        pitch, wanted = self.script(SCROLL_TO_VLAN, 1200)
        # The row in the middle of the pane is the one the rows' height puts
        # there: the spacers stand for exactly the rows they leave out.
        found = h.wait_for(lambda: self.script(ROW_IN_MIDDLE, pitch))
        self.assertTrue(found)
        shown, expected, child = found
        self.assertLessEqual(abs(shown - expected), 1, found)
        self.assertGreater(shown, 1100, (found, pitch, wanted, self.script(PANEL_SCROLL)))

        name = '.vlan-table tbody tr:nth-child(%d) input[aria-label="Name"]' % child
        self.type_into(name, 'Stage %d' % shown)
        want = 'interface vlan %d\nname "Stage %d"' % (shown, shown)
        self.assertTrue(h.wait_for(lambda: want in self.preview(), 60))
        # The row being edited stays while the view goes back to the top.
        self.script('window.__edited = document.activeElement;'
                    'document.querySelector(".panel").scrollTop = 0')
        self.assertTrue(h.wait_for(lambda: self.script(
            'return document.querySelector(".vlan-table input[aria-label=Name]").value') == 'Zone 1'))
        self.assertEqual(self.script('return window.__edited.isConnected && '
                                     'document.activeElement === window.__edited && '
                                     'window.__edited.value'), 'Stage %d' % shown)

    def test_5_a_text_the_backend_cannot_read_is_refused_at_import(self):
        # Half a surrogate pair: JSON.parse reads it, the shell cannot read a
        # call that carries it, so every preview would go unanswered.
        d = self.d
        before = self.script(FORM_STATE)
        with open(self.unreadable, 'w') as f:
            f.write('{"device": {"hostname": "sw\\ud800x"}, "vlans": [{"id": 30}]}')
        h.press(d, 'Import JSON…')
        want = ('Could not import that file: '
                '`device.hostname` must be a text without a lone surrogate.')
        shown = lambda: (h.message_text(d), h.text_of(d, '.write-preview .message.error'))
        self.assertTrue(h.wait_for(lambda: shown()[0] == want), shown())
        self.assertEqual(self.script(FORM_STATE), before)
        self.assertIsNone(shown()[1])


# Rows rendered in the VLAN and the port table, spacers left out.
LONG_TABLE_ROWS = """
const count = (css) => document.querySelectorAll(css + ' tbody tr:not(.spacer)').length;
return {vlans: count('.vlan-table'), ports: count('.port-table')};
"""

# Scrolls the pane so that VLAN row INDEX lies in its middle; gives the
# distance between two rendered rows and the scroll position asked for and got.
SCROLL_TO_VLAN = """
const [index] = arguments;
const panel = document.querySelector('.panel');
const body = document.querySelector('.vlan-table tbody');
const rows = Array.from(body.rows).filter((r) => !r.classList.contains('spacer'));
const pitch = rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top;
const wanted = panel.scrollTop + body.getBoundingClientRect().top - panel.getBoundingClientRect().top
  + index * pitch - panel.clientHeight / 2;
panel.scrollTop = wanted;
return [pitch, {wanted, got: panel.scrollTop, height: panel.scrollHeight}];
"""

PANEL_SCROLL = """
const panel = document.querySelector('.panel');
return {top: panel.scrollTop, height: panel.scrollHeight, client: panel.clientHeight};
"""

# The ID of the VLAN row in the middle of the pane, the ID that PITCH puts
# there and the row's place in the table body; null while a spacer is there.
ROW_IN_MIDDLE = """
const [pitch] = arguments;
const panel = document.querySelector('.panel').getBoundingClientRect();
const body = document.querySelector('.vlan-table tbody');
const b = body.getBoundingClientRect();
const y = (panel.top + panel.bottom) / 2;
const tr = document.elementFromPoint(b.left + 20, y)?.closest('tr');
if (!tr || tr.classList.contains('spacer') || tr.parentElement !== body) return null;
return [Number(tr.querySelector('input[aria-label=ID]').value), Math.floor((y - b.top) / pitch) + 1,
        Array.prototype.indexOf.call(body.children, tr) + 1];
"""


if __name__ == '__main__':
    ARTIFACTS = sys.argv.pop(2) if len(sys.argv) > 2 else None
    BINARY = sys.argv.pop(1)
    h.main()

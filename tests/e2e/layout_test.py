#!/usr/bin/env python3
"""The page's layout in the real web view, with data in every tab: the boxes
at the smallest window (960×600), the fields of the Write tab at the usual
widths, its number fields with their largest values and its selects with
each of their choices, and, in both colour schemes, the colours of each
view and the table heads over the rows scrolled under them, with
screenshots kept for a person to look at. The
colour scheme comes from a settings portal of our own on a private session
bus; the data from the fake switch behind busybox telnetd. Run with a
display (tests/e2e/with_xvfb.sh) and dbus-run-session:
layout_test.py APP FAKE-PORTAL [ARTIFACT-DIR]"""

import json
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness as h  # noqa: E402

APP = PORTAL = ARTIFACTS = None
FIXTURES = os.path.join(HERE, 'read_tab')
# The groups of the Read tab's test, one of them joined by many ports, so
# that its cells wrap.
GROUPS = os.path.join(HERE, 'layout', 'show_ip_igmp_snooping_groups.txt')
DARK, LIGHT = 1, 2  # the portal's color-scheme values
SIZES = [(960, 600), (1280, 800)]

# A document whose texts are as long as real ones get.
DOCUMENT = {
    'device': {'hostname': 'stage-left-sw1'},
    'global': {'igmpSnooping': True, 'jumboFrames': False, 'defaultGateway': '10.10.10.1'},
    'vlans': [
        {'id': 10, 'name': 'Dante Primary', 'ip': '10.10.10.2/24',
         'igmp': {'snooping': True, 'querier': True}},
        {'id': 20, 'name': 'Dante Secondary', 'ip': '10.10.20.2/24',
         'igmp': {'snooping': True, 'querier': True, 'immediateLeave': True}},
        {'id': 30, 'name': 'Video Control', 'ip': '172.16.30.254/24'},
        {'id': 99, 'name': 'Old lighting', 'remove': True},
    ],
    'dhcp': {'server': True, 'pools': [
        {'name': 'Dante-Primary', 'network': '10.10.10.0/24', 'start': '10.10.10.100',
         'end': '10.10.10.199', 'gateway': '10.10.10.1', 'dns': ['10.10.10.5'], 'leaseDays': 7},
        {'name': 'Video-Control', 'network': '172.16.30.0/24', 'start': '172.16.30.100',
         'end': '172.16.30.199', 'gateway': '172.16.30.254', 'dns': ['172.16.30.5'], 'leaseDays': 1}]},
    'portProfiles': {'dante-primary': {'mode': 'access', 'vlan': 10, 'qosTrust': True},
                     'trunk': {'mode': 'trunk', 'nativeVlan': 1, 'tagged': [10, 20, 30]}},
    'ports': [{'range': 'gi1-8', 'profile': 'dante-primary', 'description': 'Stage boxes'},
              {'range': 'gi27-28', 'profile': 'trunk'}],
}

MESSAGE_LINE = '.app > .message'

# The boxes of the page's column; the page is scrolled to its end first, so
# that the terminal's place there is the one a user can reach.
COLUMN = '''
const app = document.querySelector('.app');
app.scrollTop = app.scrollHeight;
const box = (css) => { const e = document.querySelector(css); return e && e.getBoundingClientRect(); };
const term = box('.app > .terminal'), host = box('.terminal-host'), screen = box('.xterm-screen');
const panel = box('.panel');
return {panel: panel.height, terminal: term.height, terminalBottom: term.bottom,
        window: innerHeight, hostBottom: host.bottom, screenBottom: screen ? screen.bottom : 0,
        gap: term.top - panel.bottom};
'''

# Controls of the toolbar and the connection bar whose text does not fit in
# them. A select must be as wide as it would be unconstrained (its longest
# choice); an input must hold its value (or placeholder); a button keeps its
# label on one line inside it.
CUT_CONTROLS = '''
const out = [];
const canvas = document.createElement('canvas').getContext('2d');
for (const e of document.querySelectorAll('.toolbar select, .toolbar button, .connection select, '
                                          + '.connection input, .connection button')) {
  const r = e.getBoundingClientRect();
  if (r.width === 0) continue;
  const name = (e.closest('label')?.firstElementChild?.textContent || e.textContent).trim();
  if (e.tagName === 'SELECT') {
    const c = e.cloneNode(true);
    c.style.cssText = 'position:absolute;visibility:hidden;width:auto;min-width:0;max-width:none;flex:none';
    e.after(c);
    const need = c.getBoundingClientRect().width;
    c.remove();
    if (r.width + 0.5 < need) out.push(`${name}: ${r.width} of ${need} px`);
  } else if (e.tagName === 'INPUT') {
    const s = getComputedStyle(e);
    canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const text = e.type === 'password' ? '\\u2022'.repeat(e.value.length) : e.value || e.placeholder;
    const room = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const need = canvas.measureText(text).width;
    if (need > room + 0.5) out.push(`${name}: ${JSON.stringify(text)} needs ${need} of ${room} px`);
  } else {
    const range = document.createRange();
    range.selectNodeContents(e);
    const lines = new Set(Array.from(range.getClientRects(), (q) => Math.round(q.top)));
    if (e.scrollWidth > e.clientWidth + 1 || lines.size > 1) out.push(`${name}: cut or wrapped`);
  }
}
return out;
'''

# Elements that reach past the window's sides, and boxes that scroll
# sideways; switch output and the terminal may do that, nothing else.
TOO_WIDE = '''
const w = document.documentElement.clientWidth;
// A pool table keeps its fields readable and scrolls in its own box, its
// head with it.
const own = (e) => e.closest('pre.output, .xterm, .table-scroll, .pool-head');
const describe = (e) => e.tagName.toLowerCase() + (e.className && typeof e.className === 'string'
  ? '.' + e.className.trim().split(/\\s+/).join('.') : '') + (e.getAttribute('aria-label')
  ? `[${e.getAttribute('aria-label')}]` : '');
const out = [];
for (const e of document.querySelectorAll('body *')) {
  if (own(e.parentElement || e)) continue;
  const r = e.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  if (r.right > w + 0.5 || r.left < -0.5) out.push(`${describe(e)} spans ${r.left}..${r.right} of ${w}`);
  const s = getComputedStyle(e);
  if (!own(e) && (s.overflowX === 'auto' || s.overflowX === 'scroll') && e.scrollWidth > e.clientWidth + 1)
    out.push(`${describe(e)} scrolls sideways: ${e.scrollWidth} in ${e.clientWidth}`);
}
return out.slice(0, 20);
'''

# Text fields of the Write tab's tables that are too narrow for their
# value, and table heads too narrow for their words.
CUT_FIELDS = '''
const canvas = document.createElement('canvas').getContext('2d');
const out = [];
for (const e of document.querySelectorAll('.write-form table.edit input[type=text]')) {
  const s = getComputedStyle(e);
  canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
  const room = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
  const need = canvas.measureText(e.value).width;
  if (need > room + 0.5) out.push(`${e.getAttribute('aria-label')} ${JSON.stringify(e.value)}: ${need} of ${room} px`);
}
for (const e of document.querySelectorAll('.write-form table.edit th'))
  if (e.scrollWidth > e.clientWidth + 1) out.push(`head ${JSON.stringify(e.textContent)}: ${e.scrollWidth} in ${e.clientWidth} px`);
return out;
'''

# Every number field of the Write tab, marked for typing into: its label,
# its largest value and the value it holds.
NUMBER_FIELDS = '''
return Array.from(document.querySelectorAll('.write-form input[type=number]'), (e, i) => {
  e.setAttribute('data-e2e-number', i);
  return {css: `[data-e2e-number="${i}"]`, label: e.getAttribute('aria-label'), max: e.max, value: e.value};
});
'''

# What the number field that arguments[0] finds needs beside its text
# (padding, spin buttons, caret): WebKit's scroll width of the field less
# the text's width, with a value too long for it; the field is given its
# value back, which the page never sees change.
NUMBER_BESIDE = '''
const e = document.querySelector(arguments[0]);
const s = getComputedStyle(e);
const canvas = document.createElement('canvas').getContext('2d');
canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
const value = e.value;
e.value = e.max.repeat(3);
const beside = e.scrollWidth - canvas.measureText(e.value).width;
e.value = value;
return beside;
'''

# How the number field that arguments[0] finds shows its value: the value's
# width in the field's own font, the field's width inside its border and
# the width its text needs with the spin buttons beside it and the caret
# after it (WebKit's scroll width of a field), how far it is scrolled to
# show the caret, and whether it stays within its cell.
NUMBER_SHOWN = '''
const e = document.querySelector(arguments[0]);
const s = getComputedStyle(e);
const canvas = document.createElement('canvas').getContext('2d');
canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
const r = e.getBoundingClientRect(), cell = e.closest('td').getBoundingClientRect();
return {value: e.value, text: canvas.measureText(e.value).width, client: e.clientWidth,
        scroll: e.scrollWidth, scrollLeft: e.scrollLeft, focused: document.activeElement === e,
        inCell: r.left >= cell.left - 0.5 && r.right <= cell.right + 0.5};
'''

# Every select of the Write tab's tables, marked for choosing in: its
# label, the value it holds and the values of its options.
TABLE_SELECTS = '''
return Array.from(document.querySelectorAll('.write-form table.edit select'), (e, i) => {
  e.setAttribute('data-e2e-select', i);
  return {css: `[data-e2e-select="${i}"]`, label: e.getAttribute('aria-label'), value: e.value,
          options: Array.from(e.options, (o) => o.value)};
});
'''

# What the select that arguments[0] finds needs beside its text (padding,
# border, the drop-down arrow): the width WebKit gives a copy of it left to
# its own width, in the same cell, less the width of its longest option's
# text in its font.
SELECT_BESIDE = '''
const e = document.querySelector(arguments[0]);
const s = getComputedStyle(e);
const canvas = document.createElement('canvas').getContext('2d');
canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
const c = e.cloneNode(true);
c.removeAttribute('data-e2e-select');
c.style.cssText = 'position:absolute;visibility:hidden;width:auto;min-width:0;max-width:none';
e.after(c);
const own = c.getBoundingClientRect().width;
const longest = Math.max(...Array.from(c.options, (o) => canvas.measureText(o.label).width));
c.remove();
return {beside: own - longest, padding: parseFloat(s.paddingLeft) + parseFloat(s.paddingRight)
        + parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth)};
'''

# How the select that arguments[0] finds shows its choice: the chosen
# option's text and its width in the select's own font, the select's
# width, and whether it stays within its cell.
SELECT_SHOWN = '''
const e = document.querySelector(arguments[0]);
const s = getComputedStyle(e);
const canvas = document.createElement('canvas').getContext('2d');
canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
const label = e.selectedOptions[0].label;
const r = e.getBoundingClientRect(), cell = e.closest('td').getBoundingClientRect();
return {value: e.value, label, text: canvas.measureText(label).width, width: r.width,
        inCell: r.left >= cell.left - 0.5 && r.right <= cell.right + 0.5};
'''

# The controls of the Write tab's table rows that reach out of their cells.
OUT_OF_CELLS = '''
const out = [];
for (const e of document.querySelectorAll('.write-form table.edit td :is(input, select, button, .swatch)')) {
  const r = e.getBoundingClientRect(), c = e.closest('td').getBoundingClientRect();
  if (r.left < c.left - 0.5 || r.right > c.right + 0.5)
    out.push(`${e.getAttribute('aria-label') || e.title || e.className}: ${r.left}..${r.right} in ${c.left}..${c.right}`);
}
return out;
'''

# The text and number fields of the port profiles, marked for typing into:
# choosing a mode changes their values.
PROFILE_FIELDS = '''
return Array.from(document.querySelectorAll('.profile-table input:is([type=text], [type=number])'), (e, i) => {
  e.setAttribute('data-e2e-profile', i);
  return {css: `[data-e2e-profile="${i}"]`, value: e.value};
});
'''

# The two columns of the Write tab and the result box.
WRITE_COLUMNS = '''
const form = document.querySelector('.write-form').getBoundingClientRect();
const preview = document.querySelector('.write-preview').getBoundingClientRect();
const box = document.querySelector('.write-preview .message.inline[role=status]');
return {form: form.width, preview: preview.width, sideBySide: preview.left >= form.right,
        box: box ? [box.scrollWidth, box.clientWidth] : null};
'''

# Each pre-formatted output box shown: its height against the panel's and
# the box it scrolls in, and, with the panel at its top, how far it lies
# inside the panel's edges.
OUTPUTS = '''
const panel = document.querySelector('.panel');
panel.scrollTop = 0;
const p = panel.getBoundingClientRect();
const scroller = (e) => { for (let a = e.parentElement; ; a = a.parentElement)
  if (a === panel || ['auto', 'scroll'].includes(getComputedStyle(a).overflowY)) return a; };
return Array.from(document.querySelectorAll('.panel pre.output'))
  .filter((e) => e.getClientRects().length > 0)
  .map((e) => { const r = e.getBoundingClientRect();
                return {top: r.top - p.top, bottom: p.bottom - r.bottom, height: r.height,
                        panel: panel.clientHeight, scroller: scroller(e).clientHeight}; });
'''

# The head row and the first row of the shown table that arguments[0], a
# CSS selector, finds in the panel.
SHOWN_TABLE = '''
const css = arguments[0];
const panel = document.querySelector('.panel');
const shown = (e) => e.getClientRects().length > 0;
const head = Array.from(panel.querySelectorAll(css + ' thead tr')).find(shown);
const row = Array.from(panel.querySelectorAll(css + ' tbody tr:not(.spacer)')).find(shown);
'''

# Scrolls the panel so that the rows of the shown table (arguments[0], a
# CSS selector that finds its head cells and its rows) pass arguments[1] px
# under its head. Gives how far the head's top is from the panel's top
# edge, whether the head's middle shows the head, where the first row is
# against the head's bottom, and the head row's band on the screen as far
# as it shows: within the panel and the boxes that clip it.
UNDER_HEAD = SHOWN_TABLE + '''
const by = arguments[1];
// The cells stick, not their row.
const cells = () => { const c = Array.from(head.cells, (e) => e.getBoundingClientRect());
  return {left: c[0].left, right: c[c.length - 1].right, top: Math.min(...c.map((q) => q.top)),
          bottom: Math.max(...c.map((q) => q.bottom)), height: c[0].height}; };
panel.scrollTop = 0;
const start = cells().top - panel.getBoundingClientRect().top;
panel.scrollTop = start + by;
const got = panel.scrollTop;
const r = cells();
const edge = panel.getBoundingClientRect().top + panel.clientTop;
let band = {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
for (let a = head.parentElement; a; a = a.parentElement) {
  if (a !== panel && getComputedStyle(a).overflowX === 'visible') continue;
  const c = a.getBoundingClientRect();
  const right = c.left + a.clientLeft + a.clientWidth, bottom = c.top + a.clientTop + a.clientHeight;
  band = {left: Math.max(band.left, c.left + a.clientLeft), top: Math.max(band.top, c.top + a.clientTop),
          right: Math.min(band.right, right), bottom: Math.min(band.bottom, bottom)};
  if (a === panel) break;
}
const cell = head.cells[1].getBoundingClientRect();
const hit = document.elementFromPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
return {scrolled: got - start, offset: r.top - edge, height: r.height, hit: !!hit && head.contains(hit),
        rowUnder: r.bottom - row.getBoundingClientRect().top,
        band: [Math.ceil(band.left), Math.ceil(band.top), Math.floor(band.right), Math.floor(band.bottom)]};
'''

# The head cells of the shown table (arguments[0] as above) that do not
# line up with the cells of its first row. With arguments[1], the box the
# rows scroll sideways in, if any, is scrolled to its end first.
MISALIGNED = SHOWN_TABLE + '''
const sideways = arguments[1];
if (sideways)
  for (let a = row.parentElement; a !== panel; a = a.parentElement)
    if (['auto', 'scroll'].includes(getComputedStyle(a).overflowX)) a.scrollLeft = a.scrollWidth;
const out = [];
Array.from(head.cells).forEach((c, i) => {
  const h = c.getBoundingClientRect(), r = row.cells[i].getBoundingClientRect();
  if (Math.abs(h.left - r.left) > 0.5 || Math.abs(h.right - r.right) > 0.5)
    out.push(`${JSON.stringify(c.textContent)}: ${h.left}..${h.right} over ${r.left}..${r.right}`);
});
return out;
'''

# Hides or shows again the rows of the tables that arguments[0] finds.
ROWS_HIDDEN = '''
for (const b of document.querySelectorAll('.panel ' + arguments[0] + ' tbody'))
  b.style.visibility = arguments[1] ? 'hidden' : '';
'''

# For each row of the shown table: the top of the first line of text in
# each cell, relative to the row.
CELL_TOPS = '''
const table = Array.from(document.querySelectorAll('.panel table')).find((t) => t.getClientRects().length > 0);
return Array.from(table.tBodies[0].rows, (row) => Array.from(row.cells, (c) => {
  const range = document.createRange();
  range.selectNodeContents(c);
  const first = range.getClientRects()[0];
  return first ? Math.round(first.top - row.getBoundingClientRect().top) : null;
}));
'''

# The three-state boxes of the Write tab in view, and their states.
CHECKS = '''
const panel = document.querySelector('.panel').getBoundingClientRect();
return Array.from(document.querySelectorAll('.write-form .checks input[type=checkbox]'), (e) => {
  const r = e.getBoundingClientRect();
  if (r.top < panel.top || r.bottom > panel.bottom) return null;
  return {x: r.left, y: r.top, w: r.width, h: r.height,
          state: e.indeterminate ? 'dash' : e.checked ? 'ticked' : 'clear'};
}).filter((b) => b);
'''

# The colours each shown text is drawn in against what lies behind it (the
# backgrounds of its box and the boxes around it, laid over each other):
# texts whose contrast is below 3 : 1, and, in the dark scheme, texts on a
# bright backdrop. Dimmed controls (disabled ones) are left out; the
# terminal draws with its own theme.
COLOURS = '''
const dark = arguments[0];
const rgba = (c) => { const m = /rgba?\\(([^)]*)\\)/.exec(c); if (!m) return null;
  const p = m[1].split(/[\\s,\\/]+/).filter(Boolean).map(parseFloat);
  return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1]; };
const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
const lum = (c) => { const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
const contrast = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
const backdrop = (e) => { const layers = [];
  for (let a = e; a; a = a.parentElement) { const c = rgba(getComputedStyle(a).backgroundColor);
    if (c && c[3] > 0) { layers.push(c); if (c[3] >= 1) break; } }
  return layers.reverse().reduce((under, top) => over(top, under), [255, 255, 255, 1]); };
const dimmed = (e) => { for (let a = e; a; a = a.parentElement) if (parseFloat(getComputedStyle(a).opacity) < 1) return true;
  return false; };
const texts = (e) => ['INPUT', 'SELECT', 'TEXTAREA'].includes(e.tagName)
  ? !['checkbox', 'radio', 'hidden'].includes(e.type) && (e.value || '').trim() !== ''
  : Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
const out = [];
let count = 0;
for (const e of document.querySelectorAll('body *')) {
  if (!(e instanceof HTMLElement) || e.closest('.xterm') || e.getClientRects().length === 0) continue;
  if (!texts(e) || getComputedStyle(e).visibility !== 'visible' || dimmed(e)) continue;
  count++;
  const back = backdrop(e), fore = over(rgba(getComputedStyle(e).color), back);
  const name = e.tagName.toLowerCase() + (typeof e.className === 'string' && e.className ? '.' + e.className.trim().split(/\\s+/).join('.') : '')
    + ' ' + JSON.stringify((e.value || e.textContent).trim().slice(0, 30));
  const ratio = contrast(fore, back);
  if (ratio < 3) out.push(`${name}: contrast ${ratio.toFixed(2)} of ${fore} on ${back}`);
  if (dark && lum(back) > 0.3) out.push(`${name}: bright backdrop ${back} in the dark scheme`);
}
return {count, bad: out.slice(0, 20), page: lum(rgba(getComputedStyle(document.body).backgroundColor))};
'''

# Every check box of the Write tab: whether it is enabled, and its cursor.
CURSORS = '''
return Array.from(document.querySelectorAll('.write-form input[type=checkbox]'), (e) =>
  ({label: e.getAttribute('aria-label'), row: e.closest('tr')?.className || '',
    disabled: e.disabled, cursor: getComputedStyle(e).cursor}));
'''


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.peers = h.telnet_peers('tv-layout-')
        cls.portal = subprocess.Popen([PORTAL, str(LIGHT)], stdout=subprocess.PIPE, text=True)
        try:
            if cls.portal.stdout.readline() != 'ready\n':
                raise RuntimeError('the settings portal did not start')
            outputs = [('show ip igmp snooping groups', GROUPS),
                       ('show ip igmp snooping interface 1', 'igmp_vlan_1.txt'),
                       ('show ip igmp snooping interface 222', 'igmp_vlan_222.txt')]
            args = []
            for command, name in outputs:
                args += ['--output', '%s=%s' % (command, os.path.join(FIXTURES, name))]
            cls.peers.telnet_switch('--dialect', 'cisco-cbs', '--hostname', 'stage-left-sw1', *args)
            document = os.path.join(cls.tmp, 'document.json')
            with open(document, 'w') as f:
                json.dump(DOCUMENT, f)
            script = os.path.join(cls.tmp, 'dialogs')
            with open(script, 'w') as f:
                f.write('open %s\nyes\n' % document)
            cls.d = h.start_app(APP, ['--dialog-script', script,
                                      '--dialog-log', os.path.join(cls.tmp, 'dialogs.log')],
                                data_home=os.path.join(cls.tmp, 'data-folder-of-this-test-run'))
            cls.fill_every_tab()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, 'd', None):
            cls.d.quit()
            cls.d = None
        cls.peers.close()
        if cls.portal.poll() is None:
            cls.portal.terminate()
            cls.portal.wait(10)
        cls.portal.stdout.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def wait(cls, check, what, timeout=60):
        if not h.wait_for(check, timeout):
            raise AssertionError('timed out waiting for %s; the page shows:\n%s'
                                 % (what, cls.d.script('return document.body.innerText')))

    @classmethod
    def shown(cls, css):
        return cls.d.script('const e = document.querySelector(arguments[0]);'
                            'return !!e && e.getClientRects().length > 0;', css)

    @classmethod
    def fill_every_tab(cls):
        """Connects to a model with a note, pulls everything the Read tab
        shows, and fills and sends the Write tab."""
        d = cls.d
        h.choose(d, 'Model', 'c1200')
        h.connect(d, 'telnet', cls.peers.address, 'admin', 'secret')
        h.press(d, 'Pull running config')
        cls.wait(lambda: cls.shown('.read pre.output'), 'the running config')
        h.press(d, 'MAC table')
        h.press(d, 'Pull MAC table')
        cls.wait(lambda: cls.shown('.read .mac-table'), 'the MAC table')
        h.press(d, 'Multicast')
        h.press(d, 'Pull multicast groups')
        cls.wait(lambda: cls.shown('.read table'), 'the multicast groups')
        h.press(d, 'Querier')
        h.press(d, 'Pull querier status')
        cls.wait(lambda: cls.shown('.read table'), 'the querier table')
        h.press(d, 'Write')
        h.press(d, 'Load ports from switch')
        cls.wait(lambda: cls.shown('.ports .port') or h.message_text(d), 'the ports')
        h.press(d, 'Import JSON…')
        cls.wait(lambda: d.script('return document.querySelector(".vlan-table input[aria-label=Name]")?.value')
                 == 'Dante Primary', 'the imported document')
        cls.wait(lambda: 'interface vlan 10' in (h.text_of(d, '.write-preview pre.output') or ''),
                 'the preview')
        h.press(d, 'Send to switch')
        cls.wait(lambda: cls.shown('.write-preview .message.inline[role=status]'), 'the send result', 90)
        h.press(d, 'Read')

    def window(self, width, height):
        d = self.d
        d.cmd('POST', '/window/rect', {'width': width, 'height': height})
        self.wait(lambda: d.script('return [innerWidth, innerHeight]') == [width, height],
                  'a window of %d×%d' % (width, height), 20)
        h.painted(d)

    def scheme(self, value):
        subprocess.run(['gdbus', 'call', '--session', '--dest', 'org.freedesktop.portal.Desktop',
                        '--object-path', '/org/freedesktop/portal/desktop', '--method',
                        'com.kestrowe.tessavane.TestPortal.Set', str(value)],
                       check=True, capture_output=True, timeout=10)
        dark = value == DARK
        self.wait(lambda: self.d.script('return matchMedia("(prefers-color-scheme: dark)").matches')
                  == dark, 'the colour scheme', 20)

    def view(self, tab, sub=None):
        top = ('document.querySelector(".panel").scrollTop = 0;'
               'document.querySelector(".app").scrollTop = 0;')
        self.d.script(top)
        h.press(self.d, tab)
        if sub:
            h.press(self.d, sub)
        self.d.script(top)
        h.painted(self.d)

    def shot(self, name):
        return h.shot(self.d, ARTIFACTS, name)

    VIEWS = [('read-running-config', 'Read', 'Running config'), ('read-mac-table', 'Read', 'MAC table'),
             ('read-multicast', 'Read', 'Multicast'), ('read-querier', 'Read', 'Querier'),
             ('write', 'Write', None)]

    def test_1_every_view_follows_the_scheme(self):
        """Each view at the smallest and the usual window, light and dark,
        and the Write tab wider still: the page's background follows the
        scheme and every text stands out from what lies behind it. With an
        artifact folder, screenshots of each for a person to look at."""
        try:
            for scheme, scheme_name in ((LIGHT, 'light'), (DARK, 'dark')):
                self.scheme(scheme)
                for width, height in SIZES + [(1440, 900)]:
                    self.window(width, height)
                    for name, tab, sub in self.VIEWS:
                        if width == 1440 and tab != 'Write':
                            continue
                        self.view(tab, sub)
                        colours = self.d.script(COLOURS, scheme == DARK)
                        with self.subTest(view=name, size=(width, height), scheme=scheme_name):
                            self.assertGreater(colours['count'], 10, colours)
                            if scheme == DARK:
                                self.assertLess(colours['page'], 0.05, colours)
                            else:
                                self.assertGreater(colours['page'], 0.8, colours)
                            self.assertEqual(colours['bad'], [], colours)
                        self.shot('%s-%dx%d-%s' % (name, width, height, scheme_name))
                    if not ARTIFACTS:
                        continue
                    self.view('Write')
                    for part, css in (('vlans', '.vlan-table'), ('pools', '.pool-table')):
                        self.d.script('const p = document.querySelector(".panel");'
                                      'p.scrollTop += document.querySelector(arguments[0])'
                                      '.getBoundingClientRect().top - p.getBoundingClientRect().top - 60;',
                                      css)
                        self.shot('write-%s-%dx%d-%s' % (part, width, height, scheme_name))
                    self.d.script('const p = document.querySelector(".panel");'
                                  'p.scrollTop = p.scrollHeight;')
                    self.shot('write-end-%dx%d-%s' % (width, height, scheme_name))
        finally:
            self.scheme(LIGHT)
            self.view('Read', 'Running config')

    def test_2_smallest_window_keeps_panel_and_terminal(self):
        """At 960×600 with a message, a model note and the serial bar (two
        rows), the panel keeps 160 px and the terminal 180 px; the page
        scrolls so that all of the terminal can be reached."""
        d = self.d
        self.window(960, 600)
        for name, tab, sub in self.VIEWS:
            self.view(tab, sub)
            with self.subTest(view=name, bar='connected'):
                self.check_column()
        self.disconnect()
        h.choose(d, 'Connect via', 'ssh')
        h.fill(d, 'Switch IP', ' ')
        h.press(d, 'Connect')
        self.wait(lambda: self.shown(MESSAGE_LINE + '.error'), 'the message')
        h.choose(d, 'Connect via', 'serial')
        h.choose(d, 'Manufacturer', 'ubiquiti')
        h.choose(d, 'Model', 'unifi')
        for name, tab, sub in self.VIEWS:
            self.view(tab, sub)
            with self.subTest(view=name, bar='serial'):
                self.check_column()
        self.shot('smallest-window-serial-bar-message')

    def disconnect(self):
        """Ends the session for this test; the next finds it up again."""
        self.d.script('document.querySelector(".app").scrollTop = 0')
        h.press(self.d, 'Disconnect')
        self.wait(lambda: 'Not connected' in h.status_text(self.d), 'the disconnect')
        self.addCleanup(self.reconnect)

    def reconnect(self):
        h.choose(self.d, 'Manufacturer', 'cisco')
        h.choose(self.d, 'Model', 'c1200')
        d = self.d
        d.script('document.querySelector(".app").scrollTop = 0')
        # The Write tab's result box is a message too: this is the line's.
        if self.shown(MESSAGE_LINE):
            h.click(d, MESSAGE_LINE + ' button[aria-label="Dismiss"]')
        h.choose(d, 'Connect via', 'telnet')
        h.fill(d, 'Switch IP', self.peers.address)
        h.press(d, 'Connect')
        self.wait(lambda: 'Connected:' in h.status_text(d), 'the connect')

    def check_column(self):
        c = self.d.script(COLUMN)
        with self.subTest(check='heights'):
            self.assertGreaterEqual(c['panel'], 160, c)
            self.assertGreaterEqual(c['terminal'], 180, c)
        with self.subTest(check='the whole terminal can be reached'):
            self.assertLessEqual(c['terminalBottom'], c['window'] + 0.5, c)
            self.assertLessEqual(c['screenBottom'], c['hostBottom'] + 0.5, c)
        with self.subTest(check='the panel and the terminal do not touch'):
            self.assertGreaterEqual(c['gap'], 6, c)

    def test_3_controls_and_page_fit_the_smallest_window(self):
        """No toolbar or connection-bar control cuts its text, and nothing is
        wider than the window, for the longest model and OS names and each
        transport."""
        d = self.d
        self.window(960, 600)
        for name, tab, sub in self.VIEWS:
            self.view(tab, sub)
            with self.subTest(view=name):
                self.assertEqual(d.script(TOO_WIDE), [])
        self.disconnect()
        self.view('Read', 'Running config')
        for vendor, model in (('cisco', 'c1300'), ('extreme', 'universal'),
                              ('ubiquiti', 'unifi'), ('aruba', 'aos-cx')):
            h.choose(d, 'Manufacturer', vendor)
            h.choose(d, 'Model', model)
            for kind in ('serial', 'ssh'):
                h.choose(d, 'Connect via', kind)
                h.painted(d)
                with self.subTest(model=model, transport=kind):
                    self.assertEqual(d.script(CUT_CONTROLS), [])
                    self.assertEqual(d.script(TOO_WIDE), [])

    def test_4_write_tab_fields_hold_their_values(self):
        """The VLAN and pool fields show their whole values and the result
        box wraps its backup path, at every width; side by side, the columns
        keep 3 : 2 with the preview at least 280 px."""
        d = self.d
        for width, height in SIZES + [(1100, 700), (1440, 900)]:
            self.window(width, height)
            self.view('Write')
            with self.subTest(width=width):
                self.assertEqual(d.script(CUT_FIELDS), [])
                self.assertEqual(d.script(TOO_WIDE), [])
                cols = d.script(WRITE_COLUMNS)
                self.assertTrue(cols['sideBySide'], cols)
                self.assertGreaterEqual(cols['preview'], 280, cols)
                self.assertLessEqual(cols['box'][0], cols['box'][1], cols)
                if width >= 1280:
                    self.assertAlmostEqual(cols['form'] / cols['preview'], 1.5, delta=0.05, msg=cols)

    def test_4b_number_fields_show_their_largest_values(self):
        """Each number field of the Write tab, with its largest value typed
        in, shows every digit of it beside its spin buttons, the caret after
        them with nothing scrolled out of sight, and stays within its cell:
        light and dark, at the smallest and the usual window."""
        d = self.d
        self.view('Write')
        fields = d.script(NUMBER_FIELDS)
        self.assertEqual({f['label'] for f in fields}, {'ID', 'Lease (days)', 'VLAN'}, fields)
        self.addCleanup(d.script, 'document.activeElement.blur()')
        self.addCleanup(self.retype, fields)
        for scheme_name, width, height in self.schemes_and_sizes():
            for f in fields:
                beside = d.script(NUMBER_BESIDE, f['css'])
                self.retype([dict(f, value=f['max'])])
                got = d.script(NUMBER_SHOWN, f['css'])
                with self.subTest(field=f['label'], css=f['css'], size=(width, height),
                                  scheme=scheme_name):
                    self.assertEqual(got['value'], f['max'], got)
                    self.assertTrue(got['focused'], got)
                    self.assertLessEqual(got['text'], got['client'] - beside,
                                         '%s %s: %s px of text, %s px beside it, in %s px'
                                         % (f['label'], f['max'], got['text'], beside, got['client']))
                    self.assertLessEqual(got['scroll'], got['client'], got)
                    self.assertEqual(got['scrollLeft'], 0, got)
                    self.assertTrue(got['inCell'], got)
            d.script('document.activeElement.blur()')
            if not ARTIFACTS:
                continue
            for name in ('vlans', 'pools', 'profiles'):
                self.scroll_to_section(name)
                # The pool rows' box scrolled to the lease days.
                if name == 'pools':
                    d.script('const b = document.querySelector(".table-scroll");'
                             'b.scrollLeft = b.scrollWidth;')
                self.shot('number-fields-%s-%dx%d-%s' % (name, width, height, scheme_name))

    def test_4c_selects_show_each_choice_whole(self):
        """Each select of the Write tab's tables, with each of its options
        chosen in turn, shows that option's whole text beside its drop-down
        arrow and stays within its cell, and the other fields of the tables
        keep to their cells and their heads' words: light and dark, at the
        smallest and the usual window."""
        d = self.d
        self.view('Write')
        selects = d.script(TABLE_SELECTS)
        self.assertEqual({s['label'] for s in selects}, {'Mode', 'Profile'}, selects)
        fields = d.script(PROFILE_FIELDS)
        self.addCleanup(self.restore_choices, selects, fields)
        for scheme_name, width, height in self.schemes_and_sizes():
            for s in selects:
                room = d.script(SELECT_BESIDE, s['css'])
                # The arrow takes room of its own beside the padding.
                self.assertGreater(room['beside'], room['padding'] + 8, room)
                for value in s['options']:
                    self.pick(s['css'], value)
                    got = d.script(SELECT_SHOWN, s['css'])
                    with self.subTest(select=s['label'], css=s['css'], choice=got['label'],
                                      size=(width, height), scheme=scheme_name):
                        self.assertLessEqual(got['text'] + room['beside'], got['width'],
                                             '%s %r: %s px of text, %s px beside it, in %s px'
                                             % (s['label'], got['label'], got['text'], room['beside'],
                                                got['width']))
                        self.assertTrue(got['inCell'], got)
            self.restore_choices(selects, fields)
            with self.subTest(check='the other fields', size=(width, height), scheme=scheme_name):
                self.assertEqual(d.script(CUT_FIELDS), [])
                self.assertEqual(d.script(OUT_OF_CELLS), [])
            if not ARTIFACTS:
                continue
            self.scroll_to_section('profiles')
            self.shot('selects-profiles-%dx%d-%s' % (width, height, scheme_name))
            # The port rows end the form.
            d.script('const p = document.querySelector(".panel"); p.scrollTop = p.scrollHeight;')
            self.shot('selects-ports-%dx%d-%s' % (width, height, scheme_name))

    def schemes_and_sizes(self):
        """Shows the Write tab in each scheme at each size in turn, giving
        the scheme's name and the size; the light scheme comes back after
        the test."""
        self.addCleanup(self.scheme, LIGHT)
        for scheme, scheme_name in ((LIGHT, 'light'), (DARK, 'dark')):
            self.scheme(scheme)
            for width, height in SIZES:
                self.window(width, height)
                self.view('Write')
                yield scheme_name, width, height

    def pick(self, css, value):
        """Chooses the option with `value` in the select that `css` finds,
        as a user does, with the select scrolled into the panel's middle
        first, away from what covers the panel's edges."""
        self.d.script('document.querySelector(arguments[0]).scrollIntoView({block: "center"})', css)
        h.click(self.d, '%s option[value="%s"]' % (css, value))
        self.wait(lambda: self.d.script('return document.querySelector(arguments[0]).value', css)
                  == value, 'the choice of %r' % value, 5)
        h.painted(self.d)

    def restore_choices(self, selects, fields):
        """Chooses each select's option back and types back the profile
        fields that a change of mode reset; a field's text reaches the
        document when it loses focus."""
        d = self.d

        def value(f):
            return d.script('return document.querySelector(arguments[0]).value', f['css'])
        for s in selects:
            if value(s) != s['value']:
                self.pick(s['css'], s['value'])
        self.retype([f for f in fields if value(f) != f['value']])
        d.script('document.activeElement.blur()')
        self.assertEqual([(f['css'], value(f)) for f in selects + fields],
                         [(f['css'], f['value']) for f in selects + fields])

    def retype(self, fields):
        """Types each field's value into it, as a user would, and scrolls
        the pool rows' box, which typing scrolls to the field, back to its
        start."""
        for f in fields:
            h.clear(self.d, f['css'])
            if f['value']:
                h.send_keys(self.d, f['css'], f['value'])
        self.d.script('for (const b of document.querySelectorAll(".table-scroll, .pool-head")) b.scrollLeft = 0;')
        h.painted(self.d)

    SECTIONS = {'vlans': 'VLANs', 'pools': 'DHCP server', 'profiles': 'Port profiles'}

    def scroll_to_section(self, name):
        """Scrolls the panel so that the section headed as `name` says
        starts just under its top."""
        self.d.script('''
const p = document.querySelector('.panel');
const head = Array.from(document.querySelectorAll('.write-form h3')).find((e) => e.textContent === arguments[0]);
p.scrollTop += head.getBoundingClientRect().top - p.getBoundingClientRect().top - 8;''', self.SECTIONS[name])

    def test_5_outputs_stay_within_the_panel(self):
        """A pulled running configuration scrolls inside a box that fits in
        the panel, both of its scroll bars in view."""
        d = self.d
        for width, height in SIZES:
            self.window(width, height)
            for view in (('Read', 'Running config'), ('Write', None)):
                self.view(*view)
                boxes = d.script(OUTPUTS)
                with self.subTest(size=(width, height), view=view[0]):
                    self.assertTrue(boxes)
                    for b in boxes:
                        self.assertLessEqual(b['height'], b['panel'], b)
                        self.assertLessEqual(b['height'], b['scroller'] + 0.5, b)
                        if view[0] == 'Read':
                            self.assertGreaterEqual(b['top'], 0, b)
                            self.assertGreaterEqual(b['bottom'], -0.5, b)

    # Tables with a sticky head, each with the view that shows it; the port
    # rows end the form, too few to scroll under their head.
    HEADS = [('mac', ('Read', 'MAC table'), '.mac-table'), ('vlans', ('Write', None), '.vlan-table'),
             ('pools', ('Write', None), '.pool-table')]

    def test_6_sticky_heads_cover_the_rows_above(self):
        """Scrolled so that its rows pass under the tab bar, each table's
        head row sits flush at the panel's top edge, over the rows, and
        shows; its cells stay over the rows' cells, also with the rows
        scrolled sideways."""
        d = self.d
        self.window(960, 600)
        for name, view, css in self.HEADS:
            self.view(*view)
            got = d.script(UNDER_HEAD, css, 40)
            with self.subTest(table=name):
                self.assertEqual(got['scrolled'], 40, got)
                self.assertLessEqual(abs(got['offset']), 0.5, got)
                self.assertGreater(got['rowUnder'], 20, got)
                self.assertTrue(got['hit'], got)
                self.assertEqual(d.script(MISALIGNED, css, False), [])
                d.script(MISALIGNED, css, True)
                h.wait_for(lambda: d.script(MISALIGNED, css, False) == [], 5)
                self.assertEqual(d.script(MISALIGNED, css, False), [])
                self.shot('head-sideways-%s' % name)

    def test_6b_rows_under_a_stuck_head_leave_it_as_it_is(self):
        """Rows scrolled 50 px under a stuck head paint nothing of theirs
        over it (fields, spin buttons, check boxes): in both schemes the
        head's band on the screen is the same, pixel for pixel, as with its
        rows hidden."""
        d = self.d
        try:
            for scheme, scheme_name in ((LIGHT, 'light'), (DARK, 'dark')):
                self.scheme(scheme)
                for width, height in SIZES:
                    self.window(width, height)
                    for name, view, css in self.HEADS:
                        self.view(*view)
                        got = d.script(UNDER_HEAD, css, 50)
                        over = h.screen_now(d)[2]
                        self.shot('head-over-rows-%s-%dx%d-%s' % (name, width, height, scheme_name))
                        d.script(ROWS_HIDDEN, css, True)
                        alone = h.screen_now(d)[2]
                        d.script(ROWS_HIDDEN, css, False)
                        with self.subTest(table=name, size=(width, height), scheme=scheme_name):
                            self.assertLessEqual(abs(got['offset']), 0.5, got)
                            left, top, right, bottom = got['band']
                            self.assertGreater(right - left, 200, got)
                            self.assertGreaterEqual(bottom - top, got['height'] - 1, got)
                            differ = sum(1 for y in range(top, bottom) for x in range(left, right)
                                         if over[y][3 * x:3 * x + 3] != alone[y][3 * x:3 * x + 3])
                            self.assertEqual(differ, 0, '%d pixels of the head band differ; %s'
                                             % (differ, got))
        finally:
            self.scheme(LIGHT)

    def test_7_cells_line_up_at_the_top(self):
        """A multicast row whose guess wraps keeps its other cells on its
        first line."""
        self.window(960, 600)
        self.view('Read', 'Multicast')
        rows = self.d.script(CELL_TOPS)
        self.assertTrue(rows)
        for row in rows:
            self.assertEqual(len(set(row)), 1, rows)

    def test_8_dark_check_boxes_tell_their_states_apart(self):
        """In both schemes a clear box is no brighter than a ticked one on a
        dark background, and the dash is not a filled box like a tick."""
        self.window(1280, 800)
        self.view('Write')
        try:
            for scheme, name in ((DARK, 'dark'), (LIGHT, 'light')):
                self.scheme(scheme)
                h.painted(self.d)
                boxes = self.d.script(CHECKS)
                states = {b['state'] for b in boxes}
                self.assertEqual(states, {'dash', 'ticked', 'clear'}, boxes)
                width, _, rows = h.xwd_to_rgb(h.xwd_window())
                looks = {}
                for b in boxes:
                    looks.setdefault(b['state'], []).append(inner_pixels(rows, b))
                with self.subTest(scheme=name):
                    ticked = mean(looks['ticked'])
                    clear = mean(looks['clear'])
                    dash = mean(looks['dash'])
                    background = inner_pixels(rows, {'x': boxes[0]['x'] - 12, 'y': boxes[0]['y'],
                                                     'w': 8, 'h': boxes[0]['h']})
                    if scheme == DARK:
                        self.assertLessEqual(luma(clear), luma(ticked) + 1, looks)
                    # The dash box's fill is the surface around it, not the tick's.
                    self.assertGreater(distance(dash, ticked), 60, looks)
                    self.assertLess(distance(dash, background), distance(ticked, background), looks)
        finally:
            self.scheme(LIGHT)

    def test_9_only_enabled_check_boxes_show_a_hand(self):
        """A removed VLAN's IGMP boxes are disabled and keep the arrow; the
        boxes that take a click show the hand."""
        self.window(1280, 800)
        self.view('Write')
        boxes = self.d.script(CURSORS)
        disabled = [b for b in boxes if b['disabled']]
        self.assertEqual([(b['label'], b['row']) for b in disabled],
                         [('IGMP snooping', 'removed'), ('Querier', 'removed'), ('Immediate leave', 'removed')],
                         boxes)
        for b in boxes:
            with self.subTest(box=b):
                if b['disabled']:
                    self.assertNotEqual(b['cursor'], 'pointer')
                else:
                    self.assertEqual(b['cursor'], 'pointer')


def inner_pixels(rows, b):
    """The mean colour of a box's ring just inside its border, where a
    filled box shows its fill and an outlined one the background."""
    x0, y0 = int(b['x'] + 3), int(b['y'] + 3)
    x1, y1 = int(b['x'] + b['w'] - 4), int(b['y'] + b['h'] - 4)
    points = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
    px = [rows[y][3 * x:3 * x + 3] for x, y in points]
    return tuple(sum(p[c] for p in px) / len(px) for c in range(3))


def mean(colours):
    return tuple(sum(c[i] for c in colours) / len(colours) for i in range(3))


def luma(c):
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]


def distance(a, b):
    return sum((a[i] - b[i]) ** 2 for i in range(3)) ** 0.5


if __name__ == '__main__':
    if len(sys.argv) > 3:
        ARTIFACTS = sys.argv.pop(3)
        os.makedirs(ARTIFACTS, exist_ok=True)
    PORTAL = sys.argv.pop(2)
    APP = sys.argv.pop(1)
    h.main()

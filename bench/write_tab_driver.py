#!/usr/bin/env python3
"""Typing in the Write tab and the preview round trip, in the real web view.
Imports a realistic and a large configuration document through the form,
types into a VLAN name and measures, inside the page, the time from each
keydown to the end of its handling and to the frame after it; then times
`render_config` calls from the page with the same document. Prints one JSON
object of millisecond samples. Needs a display: write_tab_driver.py APP"""

import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
import harness as h  # noqa: E402

KEYSTROKES = 40
ROUND_TRIPS = 15


def subnet(i):
    return '10.%d.%d' % (i >> 8, i & 255)


def large_document():
    """The document of bench/render_bench.cpp: 4094 VLANs, 500 rows, 64 pools."""
    profiles = ['dante', 'video', 'uplink', 'spare']
    return {
        'schema': 'network-tool/config@1',
        'device': {'hostname': 'core-sw1'},
        'global': {'ipRouting': True, 'igmpSnooping': True, 'defaultGateway': '10.0.1.254'},
        'vlans': [{'id': i, 'name': 'Zone %d' % i, 'ip': subnet(i) + '.1/24',
                   'igmp': {'snooping': True, 'querier': True, 'immediateLeave': True}}
                  for i in range(1, 4095)],
        'portProfiles': {
            'dante': {'mode': 'access', 'vlan': 20, 'qosTrust': True, 'description': 'Dante device'},
            'video': {'mode': 'access', 'vlan': 30, 'description': 'Video encoder'},
            'uplink': {'mode': 'trunk', 'nativeVlan': 1, 'tagged': [20, 21, 22, 30, 40, 41],
                       'description': 'Uplink'},
            'spare': {'shutdown': True, 'description': 'Spare'}},
        'ports': [dict({'range': 'gi%d/0/%d' % (i // 50 + 1, i % 50 + 1), 'profile': profiles[i % 4]},
                       **({'description': 'Row %d' % i} if i % 7 == 0 else {}))
                  for i in range(500)],
        'dhcp': {'server': True, 'pools': [
            {'name': 'pool%d' % i, 'network': subnet(100 + i * 60) + '.0/24',
             'start': subnet(100 + i * 60) + '.100', 'end': subnet(100 + i * 60) + '.200',
             'gateway': subnet(100 + i * 60) + '.1', 'dns': ['10.0.1.53', '10.0.2.53'],
             'domain': 'av.local', 'leaseDays': 1} for i in range(64)]},
        'access': {'ssh': True, 'telnet': False},
    }


def realistic_document():
    """One switch of a venue: 20 VLANs, a row per port of a 48+2 port switch."""
    vlans = [{'id': 10 * (i + 1), 'name': 'Zone %d' % (i + 1), 'ip': '10.10.%d.1/24' % (10 * (i + 1)),
              'igmp': {'snooping': True, 'querier': i < 4}} for i in range(20)]
    profiles = ['dante-primary', 'dante-secondary', 'control', 'video']
    ports = [{'range': str(n), 'profile': profiles[n % 4], 'description': 'Device %d' % n}
             for n in range(1, 49)]
    ports += [{'range': 'te1/0/%d' % n, 'profile': 'uplink'} for n in (1, 2)]
    return {
        'schema': 'network-tool/config@1',
        'device': {'hostname': 'venue-sw1'},
        'global': {'greenEthernet': False, 'smartport': False, 'igmpSnooping': True,
                   'saveToStartup': True},
        'vlans': vlans,
        'routes': [],
        'qos': {'trust': 'dscp', 'profile': 'audinate',
                'dscpToQueue': {'0': 1, '8': 1, '46': 3, '56': 4}},
        'portProfiles': {
            'dante-primary': {'mode': 'access', 'vlan': 10, 'qosTrust': True},
            'dante-secondary': {'mode': 'access', 'vlan': 20, 'qosTrust': True},
            'control': {'mode': 'access', 'vlan': 30},
            'video': {'mode': 'access', 'vlan': 40},
            'uplink': {'mode': 'trunk', 'nativeVlan': 1, 'tagged': [10, 20, 30, 40]}},
        'ports': ports,
        'dhcp': {'server': True, 'pools': [
            {'name': 'control', 'network': '10.10.30.0/24', 'gateway': '10.10.30.1'},
            {'name': 'video', 'network': '10.10.40.0/24', 'gateway': '10.10.40.1'}]},
    }


# Each keydown: the time until the page is done with it (a message posted
# from keydown runs after the input handlers and React's commit) and until the
# frame after it has been produced.
PROBE = '''
window.__samples = [];
document.addEventListener('keydown', () => {
  const t0 = performance.now();
  const sample = {};
  const after = new MessageChannel();
  after.port1.onmessage = () => { sample.handled = performance.now() - t0; };
  after.port2.postMessage(0);
  requestAnimationFrame(() => {
    const painted = new MessageChannel();
    painted.port1.onmessage = () => {
      sample.frame = performance.now() - t0;
      window.__samples.push(sample);
    };
    painted.port2.postMessage(0);
  });
}, true);
'''

ROUND_TRIP = '''
const done = arguments[arguments.length - 1];
const [config, count] = arguments;
(async () => {
  const out = [];
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    await window.__tessavane.invoke('render_config', {config, dialect: 'cisco-cbs', save: true});
    out.push(performance.now() - t0);
  }
  return out;
})().then(done, (e) => done({error: String(e)}));
'''


def measure(d, name):
    h.press(d, 'Import JSON…')
    if not h.wait_for(lambda: 'Configuration imported' in (h.message_text(d) or ''), 120):
        raise RuntimeError('%s did not import: %r' % (name, h.message_text(d)))
    css = '.write-form tbody tr input[aria-label="Name"]'
    d.script('document.querySelector(arguments[0]).scrollIntoView({block: "center"})', css)
    time.sleep(1.0)
    d.script('window.__samples = []')
    for i in range(KEYSTROKES):
        h.send_keys(d, css, 'abcdefghij'[i % 10])
        time.sleep(0.06)
    time.sleep(0.5)
    samples = d.script('return window.__samples')
    trips = d.async_script(ROUND_TRIP, DOCS[name], ROUND_TRIPS)
    if isinstance(trips, dict):
        raise RuntimeError('render_config failed: %s' % trips['error'])
    return {'handled_ms': [s['handled'] for s in samples if 'handled' in s],
            'frame_ms': [s['frame'] for s in samples],
            'round_trip_ms': trips}


DOCS = {'realistic': realistic_document(), 'large': large_document()}


def main(app):
    tmp = tempfile.mkdtemp(prefix='tv-bench-write-')
    try:
        script = os.path.join(tmp, 'dialogs')
        with open(script, 'w') as f:
            for name, doc in DOCS.items():
                path = os.path.join(tmp, name + '.json')
                with open(path, 'w') as g:
                    json.dump(doc, g)
                f.write('open %s\n' % path)
        d = h.start_app(app, ['--dialog-script', script], data_home=os.path.join(tmp, 'data'))
        try:
            d.script(PROBE)
            h.press(d, 'Write')
            result = {name: measure(d, name) for name in DOCS}
        finally:
            d.quit()
        print(json.dumps(result))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main(sys.argv[1])

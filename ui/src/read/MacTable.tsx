import { useLayoutEffect, useRef, useState } from 'react';
import type { MacEntry } from '../bridge';
import type { IpByMac } from './macRows';

// Tables up to this size are drawn whole; above it only the rows in view (and
// a margin) are in the document, between two spacer rows of the height the
// others would take. A large stack's table has tens of thousands of rows.
const windowFrom = 300;
const margin = 30;
const guessedRowHeight = 25;

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y === 'auto' || y === 'scroll') return p;
  }
  return null;
}

// A row without cells would collapse; the one cell carries the height.
function Spacer({ height }: { height: number }) {
  return (
    <tr className="spacer" aria-hidden="true">
      <td colSpan={5} style={{ height }} />
    </tr>
  );
}

export function MacTable({ rows, ipByMac }: { rows: readonly MacEntry[]; ipByMac: IpByMac }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const [range, setRange] = useState({ start: 0, end: 2 * margin, h: guessedRowHeight });
  const windowed = rows.length > windowFrom;

  useLayoutEffect(() => {
    const el = body.current;
    if (!windowed || !el) return;
    const scroller = scrollParent(el);
    const update = () => {
      // The mean height of the drawn rows, so that a rounded height does not
      // add up to an offset over thousands of rows.
      const drawn = el.querySelectorAll<HTMLElement>('tr[data-row]');
      const span =
        drawn.length > 0
          ? drawn[drawn.length - 1].getBoundingClientRect().bottom - drawn[0].getBoundingClientRect().top
          : 0;
      const h = span > 0 ? span / drawn.length : guessedRowHeight;
      const view = scroller
        ? scroller.getBoundingClientRect()
        : { top: 0, bottom: window.innerHeight };
      const top = el.getBoundingClientRect().top;
      const start = Math.min(
        Math.max(0, Math.floor((view.top - top) / h) - margin),
        Math.max(0, rows.length - 2 * margin),
      );
      const end = Math.max(start + 2 * margin, Math.ceil((view.bottom - top) / h) + margin);
      setRange((r) => (r.start === start && r.end === end && r.h === h ? r : { start, end, h }));
    };
    update();
    const target = scroller ?? window;
    target.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(el);
    if (scroller) observer?.observe(scroller);
    return () => {
      target.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
      observer?.disconnect();
    };
  }, [windowed, rows]);

  const start = windowed ? Math.min(range.start, rows.length) : 0;
  const end = windowed ? Math.min(range.end, rows.length) : rows.length;
  const h = range.h;
  return (
    <table className="mac-table">
      <thead>
        <tr>
          <th>Port</th>
          <th>VLAN</th>
          <th>MAC address</th>
          <th>IP address</th>
          <th>Type</th>
        </tr>
      </thead>
      <tbody ref={body}>
        {start > 0 && <Spacer height={start * h} />}
        {rows.slice(start, end).map((r, i) => (
          <tr key={start + i} data-row="">
            <td>{r.port}</td>
            <td>{r.vlan ?? ''}</td>
            <td className="mono">{r.mac}</td>
            <td className="mono">{ipByMac.get(r.mac) ?? ''}</td>
            <td>{r.kind}</td>
          </tr>
        ))}
        {end < rows.length && <Spacer height={(rows.length - end) * h} />}
      </tbody>
    </table>
  );
}

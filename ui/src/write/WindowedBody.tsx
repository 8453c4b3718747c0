import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type ReactElement } from 'react';

// The body of a table whose rows can run into the thousands (VLANs, port
// rows). A long one renders only the rows around the part of the page in
// view, with an empty spacer row for each run it leaves out, so that typing
// in one row does not make React and the web view go through every row. The
// row holding the focus stays rendered wherever the view goes. A short table
// renders every row.

// Tables with more rows than this are windowed.
const windowFrom = 100;
// Rows rendered beyond each edge of the view, so that scrolling shows rows
// and not the spacer before the next window is in.
const overscan = 20;
// The distance from one row to the next until a rendered row was measured.
const defaultPitch = 31;

interface Span {
  first: number;
  last: number; // one past the last rendered row
}

// What the tbody holds, child by child: a row's index or a spacer for rows
// first..first+count-1.
type Item = number | { first: number; count: number };

// Ancestors that cut off what lies outside them (scrolling panes).
function clippingAncestors(el: Element): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (let p = el.parentElement; p; p = p.parentElement) {
    if (getComputedStyle(p).overflowY !== 'visible') out.push(p);
  }
  return out;
}

// The rows in view, with the overscan, for a body whose rows lie pitch apart.
function spanInView(body: Element, clips: readonly Element[], count: number, pitch: number): Span {
  const top = body.getBoundingClientRect().top;
  let low = 0;
  let high = window.innerHeight;
  for (const c of clips) {
    const r = c.getBoundingClientRect();
    // A pane that is not laid out (a hidden tab) says nothing of the view.
    if (r.height === 0) continue;
    low = Math.max(low, r.top);
    high = Math.min(high, r.bottom);
  }
  const start = Math.min(count, Math.max(0, Math.floor((low - top) / pitch)));
  const end = Math.min(count, Math.max(start + 1, Math.ceil((high - top) / pitch)));
  return { first: Math.max(0, start - overscan), last: Math.min(count, end + overscan) };
}

export function WindowedBody(props: { count: number; columns: number; row: (index: number) => ReactElement }) {
  const { count, columns } = props;
  const windowed = count > windowFrom;
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const [span, setSpan] = useState<Span>({ first: 0, last: Math.min(count, windowFrom) });
  const [pitch, setPitch] = useState(defaultPitch);
  const focused = useRef<number | null>(null);
  const items = useRef<Item[]>([]);
  const clips = useRef<HTMLElement[]>([]);

  const follow = useCallback(() => {
    const body = bodyRef.current;
    // A hidden tab keeps its rows until it shows again.
    if (!body || body.closest('[hidden]')) return;
    const next = spanInView(body, clips.current, count, pitch);
    setSpan((s) => (s.first === next.first && s.last === next.last ? s : next));
  }, [count, pitch]);

  // The view moves when a pane scrolls, the window changes size, or content
  // above the table grows or shrinks without any scrolling.
  useLayoutEffect(() => {
    if (!windowed) return;
    const body = bodyRef.current!;
    clips.current = clippingAncestors(body);
    follow();
    window.addEventListener('scroll', follow, { capture: true, passive: true });
    window.addEventListener('resize', follow);
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(follow);
      observer.observe(body);
      for (const pane of clips.current) for (const child of pane.children) observer.observe(child);
    }
    return () => {
      window.removeEventListener('scroll', follow, { capture: true });
      window.removeEventListener('resize', follow);
      observer?.disconnect();
    };
  }, [windowed, follow]);

  // Spacers are as tall as the rows they stand for: measure the longest run
  // of rendered rows once they are laid out. Rows snap to whole pixels, so
  // two neighbours alone may be a pixel nearer or further than the average.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!windowed || !body) return;
    const list = items.current;
    let best = { at: -1, length: 0 };
    for (let k = 0; k < list.length; ) {
      let n = 0;
      while (typeof list[k + n] === 'number') n++;
      if (n > best.length) best = { at: k, length: n };
      k += Math.max(n, 1);
    }
    if (best.length === 0) return;
    const top = body.children[best.at]?.getBoundingClientRect().top;
    const bottom = body.children[best.at + best.length - 1]?.getBoundingClientRect().bottom;
    if (top === undefined || bottom === undefined) return;
    const measured = (bottom - top) / best.length;
    if (measured > 0 && Math.abs(measured - pitch) > 0.5) setPitch(measured);
  }, [windowed, count, span.first, span.last, pitch]);

  const first = windowed ? Math.min(span.first, count) : 0;
  const last = windowed ? Math.min(span.last, count) : count;
  const shown: number[] = [];
  const f = focused.current;
  if (f !== null && f < count && (f < first || f >= last)) shown.push(f);
  for (let i = first; i < last; i++) shown.push(i);
  shown.sort((a, b) => a - b);

  const list: Item[] = [];
  let at = 0;
  for (const i of shown) {
    if (i > at) list.push({ first: at, count: i - at });
    list.push(i);
    at = i + 1;
  }
  if (at < count) list.push({ first: at, count: count - at });
  items.current = list;

  // Which row holds the focus, from the position of its tr in the body.
  const onFocus = (e: FocusEvent<HTMLTableSectionElement>) => {
    const tr = (e.target as Element).closest('tr');
    const item = tr ? items.current[Array.prototype.indexOf.call(e.currentTarget.children, tr)] : undefined;
    focused.current = typeof item === 'number' ? item : null;
  };
  const onBlur = (e: FocusEvent<HTMLTableSectionElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) focused.current = null;
  };

  return (
    <tbody ref={bodyRef} onFocus={onFocus} onBlur={onBlur}>
      {list.map((item) =>
        typeof item === 'number' ? (
          props.row(item)
        ) : (
          <tr key={`spacer-${item.first}`} className="spacer" aria-hidden="true" style={{ height: item.count * pitch }}>
            <td colSpan={columns} />
          </tr>
        ),
      )}
    </tbody>
  );
}

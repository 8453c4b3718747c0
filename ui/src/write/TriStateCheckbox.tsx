import { useEffect, useRef } from 'react';

export type TriState = boolean | undefined;

// absent → true → false → absent
export function nextTriState(v: TriState): TriState {
  return v === undefined ? true : v ? false : undefined;
}

export function TriStateCheckbox(props: {
  label: string;
  value: TriState;
  onChange: (value: TriState) => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  // The browser clears the dash on every click, so set it after each render.
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = props.value === undefined;
  });
  return (
    <label className="check" title="Click again to change; a dash means leave the switch as it is">
      <input
        ref={ref}
        type="checkbox"
        checked={props.value === true}
        onChange={() => props.onChange(nextTriState(props.value))}
      />
      {props.label}
    </label>
  );
}

import { render } from '@testing-library/react';
import { expect, it } from 'vitest';
import { App } from './App';

it('renders the empty frame', () => {
  const { container } = render(<App />);
  expect(container.firstChild).toHaveClass('app');
});

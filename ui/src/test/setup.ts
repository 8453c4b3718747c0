import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Waits for the page are conditions, not timings: give them room on a
// loaded machine.
configure({ asyncUtilTimeout: 10000 });

afterEach(() => cleanup());

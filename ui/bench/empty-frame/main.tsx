// The page before it had any panes: an empty frame, the reference of the
// start-up benchmark.
import { createRoot } from 'react-dom/client';
import '../../src/styles.css';

createRoot(document.getElementById('root')!).render(<div className="app" />);

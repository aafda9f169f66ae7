// Shared set-up of the component tests: each test starts from an empty page.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy… and waitFor wait up to 5 s for what a view shows after its calls settle (1 s by
// default, too short on a loaded machine).
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
});

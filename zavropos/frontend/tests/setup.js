// Expected failures are logged by the code under test; keep the test output to the results.
import { vi } from 'vitest';

vi.spyOn(console, 'error').mockImplementation(() => {});

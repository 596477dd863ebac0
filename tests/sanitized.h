// How many runs a kill-loop test makes. Under AddressSanitizer or ThreadSanitizer every child
// process is many times slower: there a fifth of the runs (never fewer than two) keeps each test
// within its time, while the default build makes them all.
#pragma once

namespace zavropos::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

constexpr int KillRunsHere(int runs) {
  if (!kSanitized) return runs;
  return runs / 5 < 2 ? 2 : runs / 5;
}

}  // namespace zavropos::testing

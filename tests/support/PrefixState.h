// Prefix state that tests change (the option store, the DVD navigator's class, the test
// compressors and capture devices in their categories) set to the prefix's own at the start of
// a test program that owns it, so that a test killed before its destructors ran leaves nothing
// to the next program of that prefix.
#pragma once

namespace kvtest {

// From wine-exec's environment: KV_SCREEN_TEST (the prefix, or the run's one screen, is the
// program's alone) and KV_PREFIX_LOCKS (the state names it holds).
void ResetOwnedPrefixState();

}  // namespace kvtest

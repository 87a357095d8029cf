// Removes the scratch folder of every test that passed, so a whole suite's outputs do not pile
// up on disk; a failed test's folder stays for inspection. KV_KEEP_TESTDATA=1 keeps them all.
#pragma once

namespace kvtest {

// Appends the listener to GoogleTest's; call after InitGoogleMock.
void InstallScratchCleanup();

}  // namespace kvtest

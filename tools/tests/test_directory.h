// Scratch folders for tests that write files: under the build tree, one per test, emptied
// when the test starts so that a failed run's leftovers cannot make the next run pass.
#pragma once

#include <filesystem>

// A new, empty folder named after the running test (its suite and name).
std::filesystem::path FreshTestDirectory();

// A new, empty folder for a test that runs code as another user: under the system's temporary
// folder, which every user can reach, with mode 0755 (the build tree may lie under a home folder
// of mode 0700, which that user cannot enter). Named after the running test, with a random part.
std::filesystem::path FreshSharedTestDirectory();

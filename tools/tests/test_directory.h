// Scratch folders for tests that write files: under the build tree, one per test, emptied
// when the test starts so that a failed run's leftovers cannot make the next run pass.
#pragma once

#include <filesystem>

// A new, empty folder named after the running test (its suite and name).
std::filesystem::path FreshTestDirectory();

#pragma once

#include <string>
#include <vector>

namespace morvane::test {

// True when a python3 interpreter can be started.
[[nodiscard]] bool havePython();

// Runs `script` with python3, passing `arguments` as sys.argv[1:]; returns the exit status
// (-1 when it could not be run). Standard output and error go to the test's own.
[[nodiscard]] int runPython(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace morvane::test

#include "support/Python.hpp"

#include <sys/wait.h>

#include <cstdlib>

#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"

namespace morvane::test {

namespace {

int exitStatus(int systemResult) {
    if (systemResult == -1 || !WIFEXITED(systemResult)) return -1;
    return WEXITSTATUS(systemResult);
}

}  // namespace

bool havePython() { return exitStatus(std::system("python3 -c pass >/dev/null 2>&1")) == 0; }

int runPython(const std::string& script, const std::vector<std::string>& arguments) {
    const TempDir folder;
    std::string command = "python3 " + shellQuote(folder.write("script.py", script));
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    return exitStatus(std::system(command.c_str()));
}

}  // namespace morvane::test

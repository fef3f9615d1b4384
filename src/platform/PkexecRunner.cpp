#include "platform/PkexecRunner.hpp"

namespace morvane {

ChildOutcome PkexecRunner::runScript(const std::string& scriptPath) {
    return runToCompletion(program_, {privilegedShell, scriptPath});
}

}  // namespace morvane

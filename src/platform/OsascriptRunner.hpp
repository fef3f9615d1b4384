#pragma once

#include <string>
#include <string_view>

#include "platform/PrivilegedRunner.hpp"

namespace morvane {

// The AppleScript that runs /bin/sh on the script with administrator privileges:
//   do shell script "/bin/sh \"PATH\"" with administrator privileges
// PATH is escaped twice: for the shell's double quotes ($ ` " \), then for the AppleScript
// string literal (" \), so no folder name can end either quoting early or run commands.
[[nodiscard]] std::string appleScriptSource(std::string_view scriptPath);

// macOS: "/usr/bin/osascript -e SOURCE"; the system asks for an administrator's name and password.
class OsascriptRunner final : public PrivilegedRunner {
  public:
    static constexpr const char* defaultProgram = "/usr/bin/osascript";

    explicit OsascriptRunner(std::string program = defaultProgram) : program_(std::move(program)) {}
    [[nodiscard]] ChildOutcome runScript(const std::string& scriptPath) override;

  private:
    std::string program_;
};

}  // namespace morvane

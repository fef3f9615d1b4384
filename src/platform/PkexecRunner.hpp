#pragma once

#include <string>

#include "platform/PrivilegedRunner.hpp"

namespace morvane {

// Linux: "pkexec /bin/sh SCRIPT"; polkit asks for an administrator's password.
class PkexecRunner final : public PrivilegedRunner {
  public:
    static constexpr const char* defaultProgram = "/usr/bin/pkexec";

    explicit PkexecRunner(std::string program = defaultProgram) : program_(std::move(program)) {}
    [[nodiscard]] ChildOutcome runScript(const std::string& scriptPath) override;

  private:
    std::string program_;
};

}  // namespace morvane

#pragma once

#include <optional>
#include <string>

namespace morvane {

// One preferences domain (the user-defaults store on macOS, a settings file on Linux).
class Preferences {
  public:
    virtual ~Preferences() = default;
    // Absent when the key holds no value at all.
    [[nodiscard]] virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    [[nodiscard]] virtual std::optional<double> numberValue(const std::string& key) const = 0;
    virtual void setNumber(const std::string& key, double value) = 0;
};

}  // namespace morvane

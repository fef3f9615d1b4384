#pragma once

#include <map>
#include <variant>

#include "platform/Preferences.hpp"

namespace morvane::test {

class InMemoryPreferences final : public Preferences {
  public:
    [[nodiscard]] std::optional<bool> boolValue(const std::string& key) const override {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        if (const auto* flag = std::get_if<bool>(&it->second)) return *flag;
        return std::get<double>(it->second) != 0;
    }
    void setBool(const std::string& key, bool value) override { values_[key] = value; }
    [[nodiscard]] std::optional<double> numberValue(const std::string& key) const override {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        if (const auto* number = std::get_if<double>(&it->second)) return *number;
        return std::get<bool>(it->second) ? 1.0 : 0.0;
    }
    void setNumber(const std::string& key, double value) override { values_[key] = value; }

  private:
    std::map<std::string, std::variant<bool, double>> values_;
};

}  // namespace morvane::test

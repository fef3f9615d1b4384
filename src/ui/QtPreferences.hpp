#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <string_view>

#include "platform/Preferences.hpp"

namespace morvane {

// How Qt names a preferences domain such as "org.example.App": the organisation in domain form
// ("example.org") and the application ("App"), which Qt turns back into the same domain on macOS.
struct SettingsNames {
    QString organization;
    QString application;

    bool operator==(const SettingsNames&) const = default;
};

// Splits at the last dot; the part before it is reversed into domain form. A domain without a
// dot names both.
[[nodiscard]] SettingsNames settingsNames(std::string_view domain);

// One preferences domain in QSettings: the user-defaults domain on macOS, an INI file elsewhere.
// Every write is flushed at once.
class QtPreferences final : public Preferences {
  public:
    // The native store of `domain` for the current user.
    explicit QtPreferences(std::string_view domain);
    explicit QtPreferences(std::unique_ptr<QSettings> settings);
    // An INI file at `filePath` (tests, and stores outside the native place).
    [[nodiscard]] static std::unique_ptr<QtPreferences> atFile(const QString& filePath);
    // The predecessor's domain (a build setting), or null when it has never been written: its
    // store does not exist.
    [[nodiscard]] static std::unique_ptr<QtPreferences> predecessor();
    // Ours (a build setting).
    [[nodiscard]] static std::unique_ptr<QtPreferences> standard();

    // Absent when the key holds nothing; a number reads as true unless 0.
    [[nodiscard]] std::optional<bool> boolValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    // Absent when the key holds nothing or no number.
    [[nodiscard]] std::optional<double> numberValue(const std::string& key) const override;
    void setNumber(const std::string& key, double value) override;

    // Where the store lives.
    [[nodiscard]] QString fileName() const { return settings_->fileName(); }

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace morvane

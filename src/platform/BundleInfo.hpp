#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The Info.plist entries Morvane reads; each is absent when missing or not a string.
struct BundleKeys {
    std::optional<std::string> bundleExecutable;  // CFBundleExecutable
    std::optional<std::string> nsExecutable;      // NSExecutable
    std::optional<std::string> bundleIdentifier;  // CFBundleIdentifier
    std::optional<std::string> shortVersion;      // CFBundleShortVersionString
};

// The keys of an Info.plist given as its bytes (XML or binary); absent when they are not a
// property list holding a dictionary.
[[nodiscard]] std::optional<BundleKeys> bundleKeysOf(std::string_view infoPlist);

// Reads the information of a bundle folder.
class BundleInfo {
  public:
    virtual ~BundleInfo() = default;
    // The keys of the Info.plist of the bundle at `bundlePath`, found where the bundle's layout
    // keeps it; absent when there is none or it is not a dictionary. Safe on any thread.
    [[nodiscard]] virtual std::optional<BundleKeys> keys(const std::string& bundlePath) const = 0;
};

// Reads Info.plist files in XML or binary form with libplist.
class PlistBundleInfo final : public BundleInfo {
  public:
    [[nodiscard]] std::optional<BundleKeys> keys(const std::string& bundlePath) const override;
};

}  // namespace morvane

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// (permissions restored first so unreadable test folders go too).
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Absolute path of a relative name inside the folder.
    [[nodiscard]] std::string operator/(std::string_view relative) const;
    // Writes bytes to a file, creating its parent folders.
    std::string write(std::string_view relative, std::string_view bytes) const;
    std::string makeDir(std::string_view relative) const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
[[nodiscard]] std::string contentOf(const std::string& path);

// Bytes of a thin Mach-O header for a CPU type (little-endian 64-bit magic), padded to 32 bytes.
[[nodiscard]] std::string thinMachO(std::uint32_t cpuType);

}  // namespace morvane::test

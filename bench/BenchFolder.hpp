#pragma once

#include <string>
#include <string_view>

namespace morvane::bench {

// A fresh folder under the temporary folder, removed with its content at the end.
class BenchFolder {
  public:
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    // Writes `bytes` to `name` inside the folder and returns the file's path; throws on failure.
    std::string write(std::string_view name, std::string_view bytes) const;

  private:
    std::string path_;
};

}  // namespace morvane::bench

#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Trash.hpp"

namespace morvane::test {

// A Trash that really moves items into one folder (rename, so the item must be on the same file
// system), keeping a record of what it was asked to move.
class FolderTrash final : public Trash {
  public:
    explicit FolderTrash(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }

    [[nodiscard]] std::optional<std::string> moveToTrash(const std::string& path) override {
        requests_.push_back(path);
        const std::string name = std::filesystem::path(path).filename().string();
        auto target = folder_ / name;
        for (int copy = 2; std::filesystem::exists(std::filesystem::symlink_status(target)); ++copy)
            target = folder_ / (name + " " + std::to_string(copy));
        if (std::rename(path.c_str(), target.c_str()) != 0) return std::strerror(errno);
        return std::nullopt;
    }

    [[nodiscard]] const std::vector<std::string>& requests() const { return requests_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::vector<std::string> requests_;
};

}  // namespace morvane::test

#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Trash.hpp"

namespace morvane::test {

// A Trash that really moves items into one folder (renamed from the folder the item was reached
// through, so the item must be on the same file system), keeping a record of what it was asked
// to move.
class FolderTrash final : public Trash {
  public:
    explicit FolderTrash(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }

    [[nodiscard]] std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override {
        requests_.push_back(item.path());
        if (item.folder() < 0) return TrashFailure{std::strerror(item.openError())};
        auto target = folder_ / item.name();
        for (int copy = 2; std::filesystem::exists(std::filesystem::symlink_status(target)); ++copy)
            target = folder_ / (item.name() + " " + std::to_string(copy));
        if (::renameat(item.folder(), item.name().c_str(), AT_FDCWD, target.c_str()) != 0)
            return TrashFailure{std::strerror(errno)};
        return std::nullopt;
    }

    [[nodiscard]] const std::vector<std::string>& requests() const { return requests_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::vector<std::string> requests_;
};

}  // namespace morvane::test

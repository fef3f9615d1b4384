#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/BinaryHit.hpp"
#include "scan/Walk.hpp"

namespace morvane {

// An open folder descriptor, shared by the listings of its subfolders until they have opened.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_;
};

// One entry of a folder that the walk keeps, in listing order.
struct ListedItem {
    enum class Kind { file, folder } kind = Kind::file;
    std::string name;              // a folder's name, or an examined file's name when no hit
    std::optional<BinaryHit> hit;  // an examined file with a Mach-O header
};

struct FolderListing {
    std::shared_ptr<const FolderHandle> handle;  // null when the folder could not be opened
    std::vector<ListedItem> items;
};

// Opens `name` relative to `parent` (the current folder when null) without following a link,
// lists it and examines each entry: hidden, excluded and skipped names, links, non-regular files
// and database files are dropped; folders are kept for a later listing; regular files are counted
// and read (or taken from `previous`). Stops early, with what it has, when a stop is requested.
[[nodiscard]] FolderListing listFolder(const FolderHandle* parent, const std::string& name,
                                       const std::string& path, const HitsByPath& previous,
                                       const std::stop_token& stop);

[[nodiscard]] std::string childPath(const std::string& parent, const std::string& name);

}  // namespace morvane

#include "platform/ItemInFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/FolderAccess.hpp"

namespace morvane {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

ItemIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

ItemInFolder::ItemInFolder(std::string path) : path_(std::move(path)) {
    std::string_view trimmed = path_;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? std::string_view() : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        openError_ = EINVAL;
        return;
    }
    name_ = std::string(name);
    const std::string folder(slash == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, slash));
    folder_ = openDeepPath(folder, folderFlags);
    if (folder_ < 0) openError_ = errno;
}

ItemInFolder::~ItemInFolder() {
    if (folder_ >= 0) ::close(folder_);
}

ItemInFolder::ItemInFolder(ItemInFolder&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      folder_(other.folder_),
      openError_(other.openError_) {
    other.folder_ = -1;
}

std::optional<ItemIdentity> ItemInFolder::identity() const {
    struct stat info {};
    if (folder_ < 0 || ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(info);
}

bool ItemInFolder::pathNamesSameObject() const {
    if (isTooLongForOnePath(path_)) return false;
    const auto reached = identity();
    struct stat info {};
    return reached && ::lstat(path_.c_str(), &info) == 0 && identityOf(info) == *reached;
}

}  // namespace morvane

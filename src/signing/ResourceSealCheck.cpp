#include "signing/ResourceSealCheck.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "macho/ArchReader.hpp"
#include "platform/FolderAccess.hpp"
#include "signing/Digest.hpp"
#include "signing/FileReader.hpp"
#include "signing/OpenSslHandles.hpp"

namespace morvane {

namespace {

constexpr std::size_t readChunkSize = 256 * 1024;
// Longer than any link target a file system stores.
constexpr std::size_t maxLinkTarget = 4096;

std::optional<std::string> linkTarget(const std::string& path) {
    std::array<char, maxLinkTarget> buffer{};
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// One digest context and read buffer serve every file of a seal.
struct Hasher {
    DigestContextPointer context{EVP_MD_CTX_new()};
    std::vector<std::byte> chunk = std::vector<std::byte>(readChunkSize);
};

bool fileHashMatches(const FileReader& file, const SealedResource& sealed, Hasher& hasher) {
    EVP_MD_CTX* context = hasher.context.get();
    if (!context || EVP_DigestInit_ex(context, digestFor(sealed.hashType), nullptr) != 1)
        return false;
    for (std::uint64_t offset = 0; offset < file.size();) {
        const auto part = static_cast<std::size_t>(
            std::min<std::uint64_t>(hasher.chunk.size(), file.size() - offset));
        if (!file.readInto(offset, hasher.chunk.data(), part) ||
            EVP_DigestUpdate(context, hasher.chunk.data(), part) != 1)
            return false;
        offset += part;
    }
    std::array<std::byte, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        return false;
    return length >= sealed.hash.size() &&
           std::ranges::equal(sealed.hash, std::span(digest).first(sealed.hash.size()));
}

// A symbolic link is sealed by its target text: by that text itself, or (in older seals) by
// the text's hash.
bool linkMatches(const std::string& path, const SealedResource& sealed) {
    const auto target = linkTarget(path);
    if (!target) return false;
    if (sealed.kind == SealedResource::Kind::symbolicLink) return *target == sealed.linkTarget;
    if (sealed.kind != SealedResource::Kind::file) return false;
    return digestStartsWith(sealed.hashType, std::as_bytes(std::span(*target)), sealed.hash) &&
           sealed.hash.size() == hashLength(sealed.hashType);
}

// Keeps the folder of the sealed path opened last open: seals list a folder's entries together,
// so each is opened by its name from there instead of by its whole path, and the folder from the
// sealed folder's descriptor. Folders on the way are followed as the whole path's open would
// follow them; where a folder cannot be opened so, the whole path is opened instead, so the
// outcome is that open's.
class SealedFolders {
  public:
    SealedFolders(const std::string& root, int rootFd) : root_(root), rootFd_(rootFd) {}
    SealedFolders(const SealedFolders&) = delete;
    SealedFolders& operator=(const SealedFolders&) = delete;
    ~SealedFolders() { closeFolder(); }

    [[nodiscard]] OpenedPath openUnlessLink(const std::string& relative) {
        const auto slash = relative.rfind('/');
        if (slash == std::string::npos) return FileReader::openUnlessLinkAt(rootFd_, relative);
        const std::string_view parent(relative.data(), slash);
        if (!opened_ || parent != parent_) {
            closeFolder();
            parent_ = parent;
            opened_ = true;
            folderFd_ = ::openat(rootFd_, parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (folderFd_ < 0) return FileReader::openUnlessLink(pathOf(relative));
        return FileReader::openUnlessLinkAt(folderFd_, relative.substr(slash + 1));
    }

    [[nodiscard]] std::string pathOf(const std::string& relative) const {
        return root_ + "/" + relative;
    }

  private:
    void closeFolder() {
        if (folderFd_ >= 0) ::close(folderFd_);
        folderFd_ = -1;
    }

    const std::string& root_;
    int rootFd_;
    std::string parent_;
    bool opened_ = false;
    int folderFd_ = -1;
};

bool sealedResourceHolds(SealedFolders& folders, const std::string& relative,
                         const SealedResource& sealed, const NestedCodeCheck& nestedCode,
                         Hasher& hasher) {
    const bool nested = sealed.kind == SealedResource::Kind::nestedCode;
    const auto opened = folders.openUnlessLink(relative);
    switch (opened.kind) {
        case PathKind::missing:
            return sealed.optional;
        case PathKind::link:
            return linkMatches(folders.pathOf(relative), sealed);
        case PathKind::file:
            if (nested) return nestedCode(folders.pathOf(relative), sealed.hash);
            return sealed.kind == SealedResource::Kind::file &&
                   fileHashMatches(*opened.file, sealed, hasher);
        case PathKind::folder:
            return nested && nestedCode(folders.pathOf(relative), sealed.hash);
        case PathKind::other:
        case PathKind::unreadable:
            break;
    }
    return false;
}

// A folder a nested rule covers is nested code when it is a bundle, which has an extension.
bool looksLikeBundle(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

struct ListingClose {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

// A folder of the walk, open for listing, with its path relative to the sealed folder ("" for
// the sealed folder, else ending in "/").
struct ListedFolder {
    std::unique_ptr<DIR, ListingClose> listing;
    std::string relative;
};

std::optional<ListedFolder> listed(int fd, std::string relative) {
    if (fd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    return ListedFolder{std::unique_ptr<DIR, ListingClose>(listing), std::move(relative)};
}

enum class EntryType { link, folder, regular, other };

// The type the listing gives, else the entry's own without following a link.
std::optional<EntryType> typeOf(DIR* listing, const dirent& entry) {
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        type = S_ISLNK(info.st_mode)   ? DT_LNK
               : S_ISDIR(info.st_mode) ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
                                       : DT_UNKNOWN;
    }
    switch (type) {
        case DT_LNK:
            return EntryType::link;
        case DT_DIR:
            return EntryType::folder;
        case DT_REG:
            return EntryType::regular;
        default:
            return EntryType::other;
    }
}

// Files and nested code on disk that a sealing rule covers must all be recorded, and Mach-O
// files no rule seals are code outside the seal. Each folder is listed through a descriptor
// opened from its parent's, without following a link.
bool nothingAdded(const ResourceSeal& seal, int folderFd, const std::set<std::string>& excluded,
                  CheckBudget& budget) {
    std::vector<ListedFolder> open;
    auto root = listed(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "");
    if (!root) return false;
    open.push_back(std::move(*root));
    while (!open.empty()) {
        DIR* listing = open.back().listing.get();
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) return false;
            open.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!budget.spendEntry() || open.size() > maxSealedFolderDepth) return false;
        const auto type = typeOf(listing, *entry);
        if (!type) return false;
        const auto relative = open.back().relative + entry->d_name;
        // Neither an excluded nor a recorded folder is entered: a recorded one is nested code,
        // checked as a whole.
        if (excluded.contains(relative) || seal.resources.contains(relative)) continue;
        // Only what the seal does not record needs its rule, which costs a match per rule; a
        // folder's only where it could be nested code.
        if (*type == EntryType::folder) {
            if (looksLikeBundle(name)) {
                const ResourceRule* rule = seal.rules.match(relative);
                if (rule && !rule->omitted && rule->nested) return false;
            }
            auto inner = listed(::openat(::dirfd(listing), entry->d_name,
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                                relative + "/");
            if (!inner) return false;
            open.push_back(std::move(*inner));
            continue;
        }
        const ResourceRule* rule = seal.rules.match(relative);
        if (rule && !rule->omitted) return false;
        if (*type == EntryType::regular && readArchsAt(::dirfd(listing), entry->d_name))
            return false;
    }
    return true;
}

}  // namespace

bool resourcesIntact(const ResourceSeal& seal, const std::string& folder,
                     const std::set<std::string>& excluded, const NestedCodeCheck& nestedCode,
                     CheckBudget& budget) {
    // A folder that cannot be opened cannot be listed either, which the check needs.
    const int folderFd = openDeepPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const bool intact = [&] {
        Hasher hasher;
        SealedFolders folders(folder, folderFd);
        for (const auto& [relative, sealed] : seal.resources)
            if (!sealedResourceHolds(folders, relative, sealed, nestedCode, hasher)) return false;
        return nothingAdded(seal, folderFd, excluded, budget);
    }();
    ::close(folderFd);
    return intact;
}

}  // namespace morvane

#include "scan/FolderListing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "macho/ArchReader.hpp"
#include "platform/FolderAccess.hpp"
#include "platform/FolderEntries.hpp"
#include "scan/FileAttributes.hpp"
#include "scan/HitReuse.hpp"
#include "scan/WalkRules.hpp"

namespace morvane {

namespace {

// The fingerprint a file that is not Mach-O may be recorded with; 0 when it has no stamps or
// changed too recently.
std::uint64_t recordableFingerprint(const std::string& path, const FileAttributes& attributes,
                                    const ScanMemory& memory) {
    if (!attributes.stamp || attributes.stamp->statusChangeNanos >= memory.settledBefore) return 0;
    return plainFileFingerprint(path, attributes.size, *attributes.stamp);
}

// A hit, or the file's name with its fingerprint when it is known not to be Mach-O.
ListedItem examineFile(int fd, FolderEntry& entry, const std::string& path,
                       const FileAttributes& attributes, const ScanMemory& memory) {
    using Kind = ListedItem::Kind;
    if (auto hit = reusedHit(path, attributes, memory.hits.find(path)))
        return {Kind::file, {}, std::move(hit)};
    const std::uint64_t fingerprint = recordableFingerprint(path, attributes, memory);
    if (fingerprint != 0 && memory.plainFiles && memory.plainFiles->contains(fingerprint))
        return {Kind::file, std::move(entry.name), {}, fingerprint, true};
    auto reading = readHeaderAt(fd, entry.name.c_str());
    if (!reading.archs)
        return {Kind::file, std::move(entry.name), {}, reading.read ? fingerprint : 0};
    return {Kind::file,
            {},
            BinaryHit{path, std::move(*reading.archs), attributes.size, attributes.mtime,
                      attributes.ctime}};
}

// A walk with nothing to reuse reads every regular file, so it opens each one first and asks
// the open file for its attributes: one lookup of the name instead of two.
bool readsEveryFile(const ScanMemory& memory) {
    return memory.hits.empty() && (!memory.plainFiles || memory.plainFiles->empty());
}

// The item of a file the listing says is regular, examined through one descriptor; absent when
// the file cannot be opened or examined that way (it is unreadable, or was replaced by something
// else since it was listed): the caller then looks at it by name.
std::optional<ListedItem> examineOpened(int folderFd, FolderEntry& entry, const std::string& path,
                                        const ScanMemory& memory) {
    const int fd =
        openat(folderFd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto attributes = readAttributesOf(fd);
    if (!attributes || !attributes->isRegularFile) {
        close(fd);
        return std::nullopt;
    }
    auto reading = readHeaderOf(fd);
    close(fd);
    const std::uint64_t fingerprint =
        reading.read ? recordableFingerprint(path, *attributes, memory) : 0;
    if (!reading.archs)
        return ListedItem{ListedItem::Kind::file, std::move(entry.name), {}, fingerprint};
    return ListedItem{ListedItem::Kind::file,
                      {},
                      BinaryHit{path, std::move(*reading.archs), attributes->size,
                                attributes->mtime, attributes->ctime}};
}

// The paths of a folder's entries, made in one buffer: most are only looked at, and a hit copies
// its own.
class EntryPaths {
  public:
    // Room for any name from the start, so a long folder path is copied once, not again for its
    // first entry.
    explicit EntryPaths(const std::string& folderPath) {
        path_.reserve(folderPath.size() + 1 + NAME_MAX);
        path_ = folderPath;
        if (!path_.ends_with('/')) path_ += '/';
        folderLength_ = path_.size();
    }
    const std::string& of(const std::string& name) {
        path_.resize(folderLength_);
        path_ += name;
        return path_;
    }

  private:
    std::string path_;
    std::size_t folderLength_ = 0;
};

// What the walk keeps of one entry, if anything.
std::optional<ListedItem> visit(int fd, EntryPaths& paths, FolderEntry& entry,
                                const ScanMemory& memory) {
    using Kind = ListedItem::Kind;
    if (isHiddenName(entry.name)) return std::nullopt;
    const std::string& path = paths.of(entry.name);
    if (isExcludedPath(path) || isSkippedName(entry.name) || entry.type == DT_LNK)
        return std::nullopt;
    if (entry.type == DT_DIR) return ListedItem{Kind::folder, std::move(entry.name), {}};
    if (entry.type == DT_REG && readsEveryFile(memory) && !hasSkippedSuffix(entry.name))
        if (auto item = examineOpened(fd, entry, path, memory)) return item;
    const auto attributes = readAttributes(fd, entry.name.c_str());
    if (!attributes || attributes->isSymbolicLink) return std::nullopt;
    if (attributes->isDirectory) return ListedItem{Kind::folder, std::move(entry.name), {}};
    if (!attributes->isRegularFile || hasSkippedSuffix(entry.name)) return std::nullopt;
    return examineFile(fd, entry, path, *attributes, memory);
}

}  // namespace

std::string childPath(const std::string& parent, const std::string& name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path += parent;
    if (!parent.ends_with('/')) path += '/';
    path += name;
    return path;
}

std::vector<ListedItem> listFolder(int fd, std::string_view belowRoot, const std::string& path,
                                   const ScanMemory& memory, const KernelStateFolders& kernelState,
                                   const std::stop_token& stop) {
    if (kernelState.contains(fd, belowRoot)) return {};
    auto entries = readFolderEntries(fd);
    std::vector<ListedItem> items;
    items.reserve(entries.size());
    EntryPaths paths(path);
    for (auto& entry : entries) {
        if (stop.stop_requested()) break;
        if (auto item = visit(fd, paths, entry, memory)) items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace morvane

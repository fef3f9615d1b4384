#include "scan/Walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "macho/ArchReader.hpp"
#include "scan/FileAttributes.hpp"
#include "scan/HitReuse.hpp"
#include "scan/WalkRules.hpp"

namespace morvane {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct ListedEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// One open folder on the walk's stack, with its entries listed up front so its descriptor
// only serves the lookups of its own entries.
struct Frame {
    DirHandle dir;
    std::string path;
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
};

std::string childPath(const std::string& parent, const std::string& name) {
    return parent.ends_with('/') ? parent + name : parent + '/' + name;
}

std::optional<Frame> openFrame(int parentFd, const char* name, std::string path) {
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DirHandle dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return std::nullopt;
    }
    Frame frame{std::move(dir), std::move(path), {}, 0};
    while (const dirent* entry = readdir(frame.dir.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        frame.entries.push_back({std::string(entryName), entry->d_type});
    }
    return frame;
}

class SequentialWalk {
public:
    SequentialWalk(const HitsByPath& previous, std::stop_token stop, WalkSink& sink)
        : previous_(previous), stop_(std::move(stop)), sink_(sink) {}

    void walk(const std::vector<std::string>& roots) {
        for (const auto& root : roots) {
            walkRoot(root);
            if (stop_.stop_requested()) break;
        }
        sink_.batch(std::move(pending_), examined_);
        sink_.finish();
    }

private:
    void walkRoot(const std::string& root) {
        std::vector<Frame> stack;
        if (auto frame = openFrame(AT_FDCWD, root.c_str(), root)) stack.push_back(std::move(*frame));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.entries.size()) {
                stack.pop_back();
                continue;
            }
            if (stop_.stop_requested()) return;
            const ListedEntry& entry = top.entries[top.next++];
            if (auto child = visit(top, entry)) stack.push_back(std::move(*child));
        }
    }

    // Handles one entry; returns the folder to descend into, if it is one.
    std::optional<Frame> visit(const Frame& parent, const ListedEntry& entry) {
        if (isHiddenName(entry.name)) return std::nullopt;
        std::string path = childPath(parent.path, entry.name);
        if (isExcludedPath(path) || isSkippedName(entry.name)) return std::nullopt;
        const int parentFd = dirfd(parent.dir.get());
        if (entry.type == DT_LNK) return std::nullopt;
        if (entry.type == DT_DIR) return openFrame(parentFd, entry.name.c_str(), std::move(path));
        const auto attributes = readAttributes(parentFd, entry.name.c_str());
        if (!attributes || attributes->isSymbolicLink) return std::nullopt;
        if (attributes->isDirectory)
            return openFrame(parentFd, entry.name.c_str(), std::move(path));
        if (!attributes->isRegularFile || hasSkippedSuffix(entry.name)) return std::nullopt;
        examineFile(parentFd, entry.name, std::move(path), *attributes);
        return std::nullopt;
    }

    void examineFile(int parentFd, const std::string& name, std::string path,
                     const FileAttributes& attributes) {
        ++examined_;
        if (examined_ % progressInterval == 0) sink_.progress(path, examined_);
        auto hit = reusedHit(path, attributes, previousEntry(path));
        if (!hit) hit = readHit(parentFd, name, std::move(path), attributes);
        if (!hit) return;
        pending_.push_back(std::move(*hit));
        if (pending_.size() >= batchInterval) {
            sink_.batch(std::move(pending_), examined_);
            pending_.clear();
        }
    }

    const BinaryHit* previousEntry(const std::string& path) const {
        if (previous_.empty()) return nullptr;
        const auto it = previous_.find(path);
        return it == previous_.end() ? nullptr : &it->second;
    }

    static std::optional<BinaryHit> readHit(int parentFd, const std::string& name, std::string path,
                                            const FileAttributes& attributes) {
        auto archs = readArchsAt(parentFd, name.c_str());
        if (!archs) return std::nullopt;
        return BinaryHit{std::move(path), {archs->begin(), archs->end()}, attributes.size,
                         attributes.mtime, attributes.ctime};
    }

    const HitsByPath& previous_;
    std::stop_token stop_;
    WalkSink& sink_;
    std::vector<BinaryHit> pending_;
    std::int64_t examined_ = 0;
};

}  // namespace

void walkRoots(const std::vector<std::string>& roots, const HitsByPath& previous,
               std::stop_token stop, WalkSink& sink) {
    SequentialWalk(previous, std::move(stop), sink).walk(roots);
}

}  // namespace morvane

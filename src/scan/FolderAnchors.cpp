/*
 * Finds a folder descriptor by climbing from an anchor to the nearest one already open, then
 * reopening the missing checkpoints downwards and keeping them. Lookups and insertions advance one
 * use counter, so a full cache evicts its least recently used entry.
 */
#include "scan/FolderAnchors.hpp"

#include <unistd.h>

#include <algorithm>

#include "platform/FolderAccess.hpp"

namespace morvane {

AnchorCache::~AnchorCache() {
    for (const auto& held : held_) close(held.fd);
}

int AnchorCache::open(const AnchorPointer& anchor, const std::string& relative) {
    const int base = descriptor(anchor);
    return base < 0 ? -1 : openFolderBeneath(base, relative);
}

void AnchorCache::adopt(const AnchorPointer& anchor, int fd) {
    if (find(anchor.get())) {
        // The descriptor already held stays, its last use just renewed by find, and the duplicate
        // is closed.
        close(fd);
        return;
    }
    hold(anchor, fd);
}

int AnchorCache::descriptor(const AnchorPointer& anchor) {
    // The anchors between the nearest one held (or the root) and this one, nearest last.
    std::vector<AnchorPointer> missing;
    int base = -1;
    for (AnchorPointer at = anchor; at; at = at->parent) {
        if (!at->parent) {
            base = at->rootFd;
            break;
        }
        if (const Held* held = find(at.get())) {
            base = held->fd;
            break;
        }
        missing.push_back(at);
    }
    // If A is held in the chain root, A, B, C, missing is C, B; reversed, B opens from A, then C
    // from B.
    for (auto at = missing.rbegin(); at != missing.rend() && base >= 0; ++at) {
        const int fd = openFolderBeneath(base, (*at)->relative);
        if (fd < 0) return -1;
        hold(*at, fd);  // may close `base`, which is no longer needed
        base = fd;
    }
    return base;
}

const AnchorCache::Held* AnchorCache::find(const FolderAnchor* anchor) {
    const auto at =
        std::ranges::find_if(held_, [&](const Held& h) { return h.anchor.get() == anchor; });
    if (at == held_.end()) return nullptr;
    at->lastUse = ++uses_;
    return &*at;
}

void AnchorCache::hold(const AnchorPointer& anchor, int fd) {
    if (held_.size() == capacity_) {
        const auto oldest = std::ranges::min_element(held_, {}, &Held::lastUse);
        close(oldest->fd);
        held_.erase(oldest);
    }
    held_.push_back({anchor, fd, ++uses_});
}

}  // namespace morvane

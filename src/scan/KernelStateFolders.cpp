/*
 * Matches a folder's path exactly against mounts listed once for the root, or asks its descriptor
 * for the root itself or without a list.
 */
#include "scan/KernelStateFolders.hpp"

#include <algorithm>

#include "platform/FolderAccess.hpp"

namespace morvane {

KernelStateFolders::KernelStateFolders(int rootFd) {
    if (rootFd >= 0) mounts_ = kernelStateMountsBelow(rootFd);
}

bool KernelStateFolders::contains(int folderFd, std::string_view relative) const {
    if (!mounts_ || relative == ".") return isKernelStateFolder(folderFd);
    return std::find(mounts_->begin(), mounts_->end(), relative) != mounts_->end();
}

}  // namespace morvane

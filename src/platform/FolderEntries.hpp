#pragma once

#include <string>
#include <vector>

namespace morvane {

// One entry of a folder as the file system lists it.
struct FolderEntry {
    std::string name;
    unsigned char type = 0;  // a DT_ value of <dirent.h>; DT_UNKNOWN when the listing does not say
};

// The entries of the open folder `folderFd` in the order the file system lists them, without "."
// and "..", read through that descriptor itself: its offset moves, which lookups relative to it
// do not mind. As many as could be read when a read fails part way; none when it cannot be read.
[[nodiscard]] std::vector<FolderEntry> readFolderEntries(int folderFd);

}  // namespace morvane

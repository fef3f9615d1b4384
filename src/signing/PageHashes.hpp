#pragma once

#include <openssl/evp.h>

#include "signing/CodeDirectory.hpp"
#include "signing/Digest.hpp"
#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// True when every code-slot hash of `directory` equals the hash of its page of the slice: pages
// of 2^pageSize bytes from the slice's start up to the code limit, the last one shorter. False
// when the slot count does not cover exactly that range, or the range lies outside the slice.
[[nodiscard]] bool codePagesMatch(const CodeDirectory& directory, const FileReader& file,
                                  FileRange slice);

}  // namespace morvane

#pragma once

#include "scan/ScanFile.hpp"

namespace morvane {

// Drops the hits, roots and signature entries of a loaded cache whose path is not absolute and
// clean (isCleanAbsolutePath): a relative path would be taken against whatever folder the program
// runs in, and an unclean one can spell a protected folder so the text tests miss it. Everything
// else of the file stays, in its order.
void dropUncleanPaths(ScanFile& file);
// The same for signatures read on their own.
void dropUncleanSignatures(SignatureMap& signatures);

}  // namespace morvane

/*
 * Gives a benchmark a uniquely named temporary folder that lives as long as its object, and fills
 * it with files; setup failures throw, cleanup failures do not.
 */
#include "BenchFolder.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace morvane::bench {

BenchFolder::BenchFolder() {
    const auto pattern = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = name.data();
}

BenchFolder::~BenchFolder() {
    // With an error code, remove_all reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string BenchFolder::write(std::string_view name, std::string_view bytes) const {
    const std::string file = path_ + "/" + std::string(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors of buffered writes; a failed open also ends in this check.
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return file;
}

}  // namespace morvane::bench

/*
 * Gives a test its own folder on disk and helpers to fill and read it, with removal tied to the
 * object's lifetime.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace morvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morvane-test-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the path is kept only after it
    // succeeds.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A folder gets its rights back before the iterator steps into it, which lets the next
    // increment open it. The error code keeps filesystem failures from throwing out of the
    // destructor.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are passed over because is_directory and permissions both follow them, and the
        // change could land on a target outside the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
    return (path_ / relative).string();
}

std::string TempDir::write(std::string_view relative, std::string_view bytes) const {
    const auto target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target.string();
}

std::string TempDir::makeDir(std::string_view relative) const {
    const auto target = path_ / relative;
    fs::create_directories(target);
    return target.string();
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string thinMachO(std::uint32_t cpuType) {
    std::string bytes = {'\xCF', '\xFA', '\xED', '\xFE'};
    // Lowest byte first: 0x01000007 is stored as 07 00 00 01.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((cpuType >> (8 * i)) & 0xFF);
    bytes.resize(32, '\0');
    return bytes;
}

}  // namespace morvane::test

#include "signing/ResourceSealCheck.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "macho/ArchReader.hpp"
#include "signing/Digest.hpp"
#include "signing/FileReader.hpp"
#include "signing/OpenSslHandles.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t readChunkSize = 256 * 1024;
// Longer than any link target a file system stores.
constexpr std::size_t maxLinkTarget = 4096;

enum class Presence { missing, file, link, folder, other, unreadable };

Presence presenceOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Presence::missing : Presence::unreadable;
    if (S_ISREG(info.st_mode)) return Presence::file;
    if (S_ISLNK(info.st_mode)) return Presence::link;
    if (S_ISDIR(info.st_mode)) return Presence::folder;
    return Presence::other;
}

std::optional<std::string> linkTarget(const std::string& path) {
    std::array<char, maxLinkTarget> buffer{};
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool fileHashMatches(const std::string& path, const SealedResource& sealed) {
    const auto file = FileReader::open(path);
    const DigestContextPointer context(EVP_MD_CTX_new());
    if (!file || !context ||
        EVP_DigestInit_ex(context.get(), digestFor(sealed.hashType), nullptr) != 1)
        return false;
    std::vector<std::byte> chunk(static_cast<std::size_t>(
        std::min<std::uint64_t>(readChunkSize, std::max<std::uint64_t>(file->size(), 1))));
    for (std::uint64_t offset = 0; offset < file->size();) {
        const auto part =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file->size() - offset));
        if (!file->readInto(offset, chunk.data(), part) ||
            EVP_DigestUpdate(context.get(), chunk.data(), part) != 1)
            return false;
        offset += part;
    }
    std::array<std::byte, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()),
                           &length) != 1)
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

bool sealedResourceHolds(const std::string& path, const SealedResource& sealed,
                         const NestedCodeCheck& nestedCode) {
    const bool nested = sealed.kind == SealedResource::Kind::nestedCode;
    switch (presenceOf(path)) {
        case Presence::missing:
            return sealed.optional;
        case Presence::link:
            return linkMatches(path, sealed);
        case Presence::file:
            if (nested) return nestedCode(path, sealed.hash);
            return sealed.kind == SealedResource::Kind::file && fileHashMatches(path, sealed);
        case Presence::folder:
            return nested && nestedCode(path, sealed.hash);
        case Presence::other:
        case Presence::unreadable:
            break;
    }
    return false;
}

// A folder a nested rule covers is nested code when it is a bundle, which has an extension.
bool looksLikeBundle(const fs::path& folder) {
    const auto name = folder.filename().string();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

// Files and nested code on disk that a sealing rule covers must all be recorded, and Mach-O
// files no rule seals are code outside the seal.
bool nothingAdded(const ResourceSeal& seal, const std::string& folder,
                  const std::set<std::string>& excluded, CheckBudget& budget) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!budget.spendEntry() || walk.depth() >= maxSealedFolderDepth) return false;
        const auto relative = walk->path().lexically_relative(folder).generic_string();
        const auto type = walk->symlink_status(error).type();
        if (error) return false;
        const bool isFolder = type == fs::file_type::directory;
        if (excluded.contains(relative)) {
            if (isFolder) walk.disable_recursion_pending();
            continue;
        }
        if (seal.resources.contains(relative)) {
            // A recorded folder is nested code, checked as a whole.
            if (isFolder) walk.disable_recursion_pending();
            continue;
        }
        // Only what the seal does not record needs its rule, which costs a match per rule.
        const ResourceRule* rule = seal.rules.match(relative);
        const bool sealing = rule && !rule->omitted;
        if (isFolder) {
            if (sealing && rule->nested && looksLikeBundle(walk->path())) return false;
            continue;
        }
        if (sealing) return false;
        if (type == fs::file_type::regular && readArchs(walk->path().string())) return false;
    }
    return !error;
}

}  // namespace

bool resourcesIntact(const ResourceSeal& seal, const std::string& folder,
                     const std::set<std::string>& excluded, const NestedCodeCheck& nestedCode,
                     CheckBudget& budget) {
    for (const auto& [relative, sealed] : seal.resources)
        if (!sealedResourceHolds(folder + "/" + relative, sealed, nestedCode)) return false;
    return nothingAdded(seal, folder, excluded, budget);
}

}  // namespace morvane

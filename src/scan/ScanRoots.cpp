#include "scan/ScanRoots.hpp"

#include <array>
#include <string_view>

namespace morvane {

namespace {

constexpr std::array<std::string_view, 11> smartRoots = {
    "/Applications", "~/Applications", "/Library",  "~/Library",  "/usr/local",  "/opt",
    "/bin",          "/sbin",          "/usr/bin",  "/usr/sbin",  "/usr/libexec"};

// "~" alone or "~/..." stands for the home folder; "~user" forms do not occur in our table.
std::string expandTilde(std::string_view path, const std::string& home) {
    if (path == "~") return home;
    if (path.starts_with("~/")) {
        const bool homeEndsWithSlash = !home.empty() && home.back() == '/';
        return home + std::string(path.substr(homeEndsWithSlash ? 2 : 1));
    }
    return std::string(path);
}

}  // namespace

std::vector<std::string> scanRoots(const std::optional<std::string>& customFolder, Scope scope,
                                   const std::string& home) {
    if (customFolder) return {*customFolder};
    if (scope == Scope::deep) return {"/"};
    std::vector<std::string> roots;
    for (const auto root : smartRoots) roots.push_back(expandTilde(root, home));
    return roots;
}

}  // namespace morvane

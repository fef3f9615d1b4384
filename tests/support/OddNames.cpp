#include "support/OddNames.hpp"

#include <filesystem>
#include <fstream>

#include "support/TempDir.hpp"

namespace morvane::test {

namespace {

constexpr std::uint32_t cpuX86_64 = 0x01000007;

}  // namespace

std::vector<std::string> makeOddNameTree(const std::string& root) {
    const std::string folder = root + "/odd \"folder\",\n\xE9";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (const auto& parent : {root, folder}) {
        for (const auto& name : oddNames) {
            const std::string path = parent + "/" + name;
            std::ofstream(path, std::ios::binary) << thinMachO(cpuX86_64);
            paths.push_back(path);
        }
    }
    return paths;
}

}  // namespace morvane::test

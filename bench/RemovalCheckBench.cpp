// Cost of the checks right before a removal's moves, for 100 applications holding 5,000 Mach-O
// files in all: each root read whole again and compared with what the sheet showed, and its
// protection tested on every spelling. The floor in the same run is a plain walk of the same
// applications that opens every file and reads its first 4 KiB. bench/micro_ratios.py prints
// the target.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.hpp"
#include "removal/RemovalSnapshot.hpp"

namespace {

constexpr int applications = 100;
constexpr int programsPerApplication = 50;   // 5,000 Mach-O files
constexpr int resourcesPerApplication = 10;  // and files that are no Mach-O beside them
constexpr std::size_t headerBytes = 4096;
constexpr std::uint32_t x86_64 = 0x01000007;

std::string machOFile(std::size_t size) {
    std::string bytes = {'\xCF', '\xFA', '\xED', '\xFE'};
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((x86_64 >> (8 * i)) & 0xFF);
    bytes.resize(size, '\0');
    return bytes;
}

struct InstalledApplications {
    morvane::bench::BenchFolder folder;
    std::vector<morvane::BundleGroup> groups;

    void write(const std::string& name, std::string_view bytes) const {
        std::filesystem::create_directories(
            std::filesystem::path(folder.path() + "/" + name).parent_path());
        (void)folder.write(name, bytes);
    }

    InstalledApplications() {
        const std::string program = machOFile(2 * headerBytes);
        for (int app = 0; app < applications; ++app) {
            const std::string name = "Applications/App " + std::to_string(app) + ".app";
            for (int p = 0; p < programsPerApplication; ++p)
                write(name + "/Contents/Frameworks/F" + std::to_string(p % 5) +
                          ".framework/Versions/A/bin" + std::to_string(p),
                      program);
            for (int r = 0; r < resourcesPerApplication; ++r)
                write(name + "/Contents/Resources/r" + std::to_string(r), "resource");
            morvane::BundleGroup group;
            group.root = folder.path() + "/" + name;
            group.isBundle = true;
            groups.push_back(std::move(group));
        }
    }
};

const InstalledApplications& installed() {
    static const InstalledApplications built;
    return built;
}

// Every folder listed, every regular file opened and its first 4 KiB read.
std::size_t readEveryFile(const std::string& folder, std::array<char, headerBytes>& buffer) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return 0;
    std::size_t read = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            read += readEveryFile(path, buffer);
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, buffer.data(), buffer.size()) > 0) ++read;
        ::close(fd);
    }
    return read;
}

void BM_PlainWalkReadingEveryFileOfTheApplications(benchmark::State& state) {
    const auto& fixture = installed();
    std::array<char, headerBytes> buffer{};
    for (auto _ : state) {
        std::size_t read = 0;
        for (const auto& group : fixture.groups) read += readEveryFile(group.root, buffer);
        benchmark::DoNotOptimize(read);
    }
}

void BM_ChecksBeforeTheMovesOfTheApplications(benchmark::State& state) {
    const auto& fixture = installed();
    const morvane::RemovalSnapshot snapshot{morvane::readRootsOnDisk(fixture.groups), {}};
    std::size_t machOFiles = 0;
    for (const auto& [root, onDisk] : snapshot.roots) machOFiles += onDisk.machOFiles.size();
    if (machOFiles != applications * programsPerApplication)
        state.SkipWithError("a Mach-O file was missed");
    for (auto _ : state) {
        for (const auto& group : fixture.groups) {
            const auto check =
                morvane::checkRootBeforeMove(morvane::ItemInFolder(group.root), snapshot);
            if (check.result != morvane::MoveCheck::unchanged) state.SkipWithError("changed");
        }
    }
    state.counters["machOFiles"] = static_cast<double>(machOFiles);
}

BENCHMARK(BM_PlainWalkReadingEveryFileOfTheApplications)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ChecksBeforeTheMovesOfTheApplications)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#include "support/MachOBuilder.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace morvane::test {

namespace {

namespace fs = std::filesystem;

constexpr int firstToolVersion = 14;
constexpr int lastToolVersion = 19;

std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const auto candidate = (fs::path(dir) / name).string();
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The plain name first, then the versioned names a distribution installs.
std::optional<std::string> findTool(const std::string& name) {
    if (auto found = onPath(name)) return found;
    for (int version = firstToolVersion; version <= lastToolVersion; ++version)
        if (auto found = onPath(name + "-" + std::to_string(version))) return found;
    return std::nullopt;
}

bool runToCompletion(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private source file, removed when the compile is over.
class SourceFile {
  public:
    explicit SourceFile(std::string_view text) {
        std::string pattern = (fs::temp_directory_path() / "morvane-probe-XXXXXX.c").string();
        const int fd = mkstemps(pattern.data(), 2);
        if (fd < 0) return;
        close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~SourceFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

MachOBuilder::MachOBuilder() : compiler_(findTool("clang")), lipo_(findTool("llvm-lipo")) {}

std::string MachOBuilder::missingTools() const {
    std::string missing;
    if (!compiler_) missing += "clang";
    if (!lipo_) missing += std::string(missing.empty() ? "" : " and ") + "llvm-lipo";
    return missing.empty() ? "" : missing + " not found on PATH";
}

bool MachOBuilder::compile(std::string_view source, std::string_view target,
                           const std::string& output) const {
    if (!compiler_) return false;
    const SourceFile file(source);
    if (file.path().empty()) return false;
    return runToCompletion(
        {*compiler_, "-target", std::string(target), "-c", file.path(), "-o", output});
}

bool MachOBuilder::lipoCreate(const std::vector<std::string>& inputs,
                              const std::string& output) const {
    if (!lipo_) return false;
    std::vector<std::string> arguments = {*lipo_, "-create"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.push_back("-output");
    arguments.push_back(output);
    return runToCompletion(arguments);
}

}  // namespace morvane::test

#include "platform/RealPath.hpp"

#include <cstdlib>

namespace morvane {

std::optional<std::string> realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

}  // namespace morvane

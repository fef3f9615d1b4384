#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Paths.hpp"

namespace morvane {

std::string SystemPaths::home() const {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string SystemPaths::applicationSupport() const {
#ifdef __APPLE__
    return home() + "/Library/Application Support";
#else
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    return home() + "/.local/share";
#endif
}

}  // namespace morvane

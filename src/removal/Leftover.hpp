#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// One support file or folder proposed for removal together with an application.
struct Leftover {
    std::string path;
    bool fuzzy = false;   // matched by application name, so it may belong to other software
    bool system = false;  // in a system-wide folder: only the administrator script can move it
    bool on = false;      // chosen for removal; the only field the user changes
    // The roots of the applications it was found for, so it can stay when they all stay. Where
    // the entry came from rather than what it is: equality and hashing leave it out.
    std::vector<std::string> applications = {};

    [[nodiscard]] bool operator==(const Leftover& other) const {
        return path == other.path && fuzzy == other.fuzzy && system == other.system &&
               on == other.on;
    }
};

}  // namespace morvane

template <>
struct std::hash<morvane::Leftover> {
    std::size_t operator()(const morvane::Leftover& leftover) const noexcept;
};

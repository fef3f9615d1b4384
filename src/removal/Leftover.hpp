#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace morvane {

// One support file or folder proposed for removal together with an application.
struct Leftover {
    std::string path;
    bool fuzzy = false;   // matched by application name, so it may belong to other software
    bool system = false;  // in a system-wide folder: only the administrator script can move it
    bool on = false;      // chosen for removal; the only field the user changes

    bool operator==(const Leftover&) const = default;
};

}  // namespace morvane

template <>
struct std::hash<morvane::Leftover> {
    std::size_t operator()(const morvane::Leftover& leftover) const noexcept;
};

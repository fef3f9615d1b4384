#include "removal/Leftover.hpp"

#include "model/HashCombine.hpp"

std::size_t std::hash<morvane::Leftover>::operator()(
    const morvane::Leftover& leftover) const noexcept {
    std::size_t seed = std::hash<std::string>{}(leftover.path);
    morvane::hashCombine(seed, std::hash<bool>{}(leftover.fuzzy));
    morvane::hashCombine(seed, std::hash<bool>{}(leftover.system));
    morvane::hashCombine(seed, std::hash<bool>{}(leftover.on));
    return seed;
}

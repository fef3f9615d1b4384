#pragma once

#include <string>

#include "platform/Preferences.hpp"

namespace morvane {

inline constexpr const char* migratedFromPredecessorKey = "Morvane_migratedFromQuillfen";
inline constexpr const char* acceptedDisclaimerKey = "QF_acceptedDisclaimer";

struct MigrationInputs {
    Preferences& standard;
    Preferences* predecessor = nullptr;  // null when the predecessor's domain cannot be opened
    std::string predecessorCacheFile;
    std::string cacheFile;
};

// One-time import of the predecessor's disclaimer flag and scan cache; marks itself done whatever
// it copied. Silent on every failure.
void migrateFromPredecessor(const MigrationInputs& inputs);

}  // namespace morvane

/*
 * Carries a disclaimer acceptance and a cache file over from a predecessor once, keeping values
 * already present. The done flag is set last, so a run cut short before it is repeated and skips
 * what was already copied.
 */
#include "scan/Migration.hpp"

#include <filesystem>
#include <system_error>

#include "platform/WholeFile.hpp"

namespace morvane {

namespace {

void copyDisclaimerAcceptance(Preferences& standard, const Preferences* predecessor) {
    // A stored false counts as a value too, so only an absent key lets the predecessor's
    // acceptance through.
    if (!predecessor || standard.boolValue(acceptedDisclaimerKey).has_value()) return;
    if (predecessor->boolValue(acceptedDisclaimerKey).value_or(false))
        standard.setBool(acceptedDisclaimerKey, true);
}

// Copied through an atomic write, so an interrupted copy never leaves a truncated cache.
void copyCacheIfNew(const std::string& from, const std::string& to) {
    std::error_code ignored;
    if (!std::filesystem::exists(from, ignored) || std::filesystem::exists(to, ignored)) return;
    if (const auto bytes = readWholeFile(from)) (void)writeFileAtomically(to, *bytes);
}

}  // namespace

void migrateFromPredecessor(const MigrationInputs& inputs) {
    if (inputs.standard.boolValue(migratedFromPredecessorKey).value_or(false)) return;
    copyDisclaimerAcceptance(inputs.standard, inputs.predecessor);
    copyCacheIfNew(inputs.predecessorCacheFile, inputs.cacheFile);
    inputs.standard.setBool(migratedFromPredecessorKey, true);
}

}  // namespace morvane

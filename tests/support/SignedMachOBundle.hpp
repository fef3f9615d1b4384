#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/SignedMachO.hpp"

namespace morvane::test {

// What an Apple-signed bundle built by writeSignedBundle holds, paths relative to its sealed
// folder: Contents of the application, or the framework's version A.
struct SignedBundleOptions {
    bool framework = false;  // "Kit.framework" with Versions/Current, instead of "Tool.app"
    std::string name;        // the bundle's name without extension; empty: Tool or Kit
    std::map<std::string, std::string> files;  // sealed, with their content
    std::map<std::string, std::string> links;  // sealed symbolic links, with their target
    // Recorded as optional and never written, such as a localisation left out.
    std::string optionalMissing = "Resources/fr.lproj/Missing.strings";
    // A signed helper tool at MacOS/helper, sealed as nested code by its CodeDirectory hash.
    bool nestedHelper = true;
    // The helper as a universal file (x86_64, then arm64), sealed by its x86_64 slice's hash.
    bool universalHelper = false;
    // The main executable as a universal file (x86_64, then arm64), each slice sealing the same.
    bool universalExecutable = false;
    // What the main executable's signature seals besides its code and requirements.
    bool sealInfoPlist = true;
    bool sealResources = true;
    // CFBundleExecutable of the Info.plist; absent: the bundle's name; empty: no such key.
    std::optional<std::string> executableKey;
    // Frameworks in Frameworks/, each sealed as nested code by its main executable's hash.
    std::vector<SignedBundleOptions> frameworks;
    // A framework's second version B, signed on its own like A; Current stays A.
    bool secondVersion = false;
    // Only the older `files` (SHA-1) under `rules`, without files2 and rules2.
    bool legacySeal = false;
    const TestChain* signer = &appleLikeChain();
};

// The rules both seals use: Resources/ is sealed, its *.lproj folders optional, Resources/Logs/
// omitted; rules2 also seals everything else, with Frameworks/, MacOS/ and top-level names as
// nested code.
inline constexpr const char* omittedFolder = "Resources/Logs/";

// Writes the bundle "Tool.app" (main executable Contents/MacOS/Tool) or "Kit.framework" (main
// executable Versions/A/Kit, Info.plist in Versions/A/Resources, sealed as a resource too; links
// Kit and Resources at its root) into `parent`, its main executable signed with its Info.plist
// and CodeResources sealed, and returns the bundle's path.
std::string writeSignedBundle(const std::string& parent, const SignedBundleOptions& options);

}  // namespace morvane::test

#include "signing/MachOSignInfoLookup.hpp"

#include <memory>

#include "platform/BundleInfo.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"

namespace morvane {

namespace {

// The reader keeps a reference to the bundle reader, so both live together.
struct SigningServices {
    SigningServices(TrustedAnchors anchors, PathPrefixes prefixes)
        : signing(bundles, std::move(anchors)), applePrefixes(std::move(prefixes)) {}
    PlistBundleInfo bundles;
    MachOCodeSigning signing;
    PathPrefixes applePrefixes;
};

}  // namespace

std::function<SignInfo(const std::string& root)> machOSignInfoLookup(TrustedAnchors anchors,
                                                                     PathPrefixes applePrefixes) {
    auto services =
        std::make_shared<const SigningServices>(std::move(anchors), std::move(applePrefixes));
    return [services](const std::string& root) {
        return readSignInfo(root, services->signing, services->applePrefixes);
    };
}

}  // namespace morvane

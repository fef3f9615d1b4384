#include "signing/MachOSignInfoLookup.hpp"

#include <memory>

#include "platform/BundleInfo.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"

namespace morvane {

namespace {

// The reader keeps a reference to the bundle reader, so both live together.
struct SigningServices {
    explicit SigningServices(TrustedAnchors anchors) : signing(bundles, std::move(anchors)) {}
    PlistBundleInfo bundles;
    MachOCodeSigning signing;
};

}  // namespace

std::function<SignInfo(const std::string& root)> machOSignInfoLookup(TrustedAnchors anchors) {
    auto services = std::make_shared<const SigningServices>(std::move(anchors));
    return [services](const std::string& root) { return readSignInfo(root, services->signing); };
}

}  // namespace morvane

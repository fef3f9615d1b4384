#pragma once

#include "platform/BundleInfo.hpp"
#include "signing/AppleAnchor.hpp"
#include "signing/CodeSigning.hpp"

namespace morvane {

// Code signing read from the signature embedded in Mach-O files: the slice an Apple Silicon Mac
// would run for the names, every slice for the Apple anchor. Stateless after construction, so any
// thread may call it.
class MachOCodeSigning final : public CodeSigning {
  public:
    // `bundles` must outlive this object.
    explicit MachOCodeSigning(const BundleInfo& bundles,
                              TrustedAnchors anchors = appleRootAnchors());

    // A folder stands for its bundle's main executable. The leaf certificate is the CMS signer's,
    // the team identifier that of the strongest CodeDirectory. The Apple anchor holds when every
    // slice's signer chain reaches a trusted anchor through Apple's code signing authority and
    // everything under the code is covered by an intact seal (see CodeValidity): for a bundle,
    // its layout, resources and nested code as well.
    [[nodiscard]] CodeSignature signatureOf(const std::string& path,
                                            AppleAnchorCheck check) const override;

  private:
    const BundleInfo& bundles_;
    TrustedAnchors anchors_;
};

}  // namespace morvane

#pragma once

#include "platform/BundleInfo.hpp"
#include "signing/AppleAnchor.hpp"
#include "signing/CodeSigning.hpp"

namespace morvane {

// Status codes of this implementation (signingSuccess aside).
inline constexpr SigningStatus signingNoSuchPath = 1;
inline constexpr SigningStatus signingNotSigned = 2;
inline constexpr SigningStatus signingInvalid = 3;
inline constexpr SigningStatus signingRequirementFailed = 4;
inline constexpr SigningStatus signingNoCommonName = 5;

// Code signing read from the signature embedded in Mach-O files: the slice an Apple Silicon Mac
// would run for the signing information, every slice for validity. Understands the requirement
// "anchor apple" only. Stateless after construction, so any thread may call it.
class MachOCodeSigning final : public CodeSigning {
  public:
    // `bundles` must outlive this object.
    explicit MachOCodeSigning(const BundleInfo& bundles,
                              TrustedAnchors anchors = appleRootAnchors());

    // signingNoSuchPath unless the path is an existing file or folder; a folder stands for its
    // bundle's main executable.
    [[nodiscard]] StaticCodeResult createStaticCode(const std::string& path) const override;
    // Null for any text but "anchor apple".
    [[nodiscard]] std::unique_ptr<CodeRequirement> createRequirement(
        std::string_view text) const override;
    // Success when every slice's signer chain reaches a trusted anchor through Apple's code
    // signing authority and everything under the code is covered by an intact seal (see
    // CodeValidity): for a bundle, its layout, resources and nested code as well.
    [[nodiscard]] SigningStatus checkValidity(const StaticCode& code,
                                              const CodeRequirement& requirement) const override;
    // Certificates leaf first from the CMS signature and the team identifier of the strongest
    // CodeDirectory, without validation. Empty for unsigned or unreadable code.
    [[nodiscard]] SigningInformationResult copySigningInformation(
        const StaticCode& code) const override;
    [[nodiscard]] CommonNameResult copyCommonName(const Certificate& certificate) const override;

  private:
    const BundleInfo& bundles_;
    TrustedAnchors anchors_;
};

}  // namespace morvane

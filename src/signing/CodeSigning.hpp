#pragma once

#include <optional>
#include <string>

namespace morvane {

// What a code signature says about who signed the code: all the vendor rules read.
struct CodeSignature {
    // The signature is valid and chains to Apple's anchor. Only judged when asked for.
    bool appleAnchored = false;
    // The subject common name of the leaf (signing) certificate; absent without certificates or
    // when the leaf has no common name.
    std::optional<std::string> leafCommonName;
    // Absent when the signature names no team.
    std::optional<std::string> teamIdentifier;

    bool operator==(const CodeSignature&) const = default;
};

// Whether to judge the Apple anchor, which validates all of the code and is by far the dearest
// part of a reading.
enum class AppleAnchorCheck { skip, check };

// The code-signing service. Implementations are safe to call from any thread.
class CodeSigning {
  public:
    virtual ~CodeSigning() = default;

    // The signature of the file or bundle folder at `path`, read without validation but for the
    // Apple anchor when `check` asks for it. That check is strict: every architecture of a
    // universal file, all nested code, and a bundle holding nothing outside what its seal covers.
    // The Security framework judges so only when asked (kSecCSCheckAllArchitectures,
    // kSecCSCheckNestedCode and kSecCSStrictValidate rather than the default flags 0, against
    // the requirement "anchor apple"); its default check accepts what this one refuses. A path
    // that is missing, not code or unsigned gives the empty record; nothing is reported, as a
    // signature the service cannot read only makes the code count as unsigned.
    [[nodiscard]] virtual CodeSignature signatureOf(const std::string& path,
                                                    AppleAnchorCheck check) const = 0;
};

}  // namespace morvane

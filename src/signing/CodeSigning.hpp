#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Opaque objects of a code-signing service; each implementation defines what they hold.
class StaticCode {
  public:
    virtual ~StaticCode() = default;
};

class CodeRequirement {
  public:
    virtual ~CodeRequirement() = default;
};

class Certificate {
  public:
    virtual ~Certificate() = default;
};

// Outcome of a code-signing call: signingSuccess or an implementation's error number.
using SigningStatus = std::int32_t;
inline constexpr SigningStatus signingSuccess = 0;

struct StaticCodeResult {
    SigningStatus status = signingSuccess;
    std::unique_ptr<StaticCode> code;
};

// The two entries of the signing-information dictionary that are read.
struct SigningInformation {
    // Leaf (signing) certificate first. Absent when the key is missing or is not an array of
    // certificates.
    std::optional<std::vector<std::unique_ptr<Certificate>>> certificates;
    // Absent when the key is missing or is not a string.
    std::optional<std::string> teamIdentifier;
};

struct SigningInformationResult {
    SigningStatus status = signingSuccess;
    std::optional<SigningInformation> information;
};

struct CommonNameResult {
    SigningStatus status = signingSuccess;
    std::optional<std::string> name;
};

// The code-signing service: static code of a path, requirement compilation, validity against a
// requirement, signing information and certificate names. Implementations are safe to call from
// any thread.
class CodeSigning {
  public:
    virtual ~CodeSigning() = default;

    // A static-code object for the file or bundle folder at `path`, with default flags.
    [[nodiscard]] virtual StaticCodeResult createStaticCode(const std::string& path) const = 0;
    // The compiled requirement `text`; null when it cannot be compiled.
    [[nodiscard]] virtual std::unique_ptr<CodeRequirement> createRequirement(
        std::string_view text) const = 0;
    // signingSuccess when the code's signature is valid and satisfies `requirement`, judged
    // strictly: every architecture of a universal file, all nested code, and a bundle holding
    // nothing outside what its seal covers. The Security framework gives this only when asked for
    // it (kSecCSCheckAllArchitectures, kSecCSCheckNestedCode and kSecCSStrictValidate rather than
    // the default flags 0); its default check accepts what this one refuses.
    [[nodiscard]] virtual SigningStatus checkValidity(const StaticCode& code,
                                                      const CodeRequirement& requirement) const = 0;
    // The signing information of the code, without validating the signature.
    [[nodiscard]] virtual SigningInformationResult copySigningInformation(
        const StaticCode& code) const = 0;
    // The subject common name of a certificate.
    [[nodiscard]] virtual CommonNameResult copyCommonName(const Certificate& certificate) const = 0;
};

}  // namespace morvane

#pragma once

#include <optional>
#include <string>

#include "macho/ByteReader.hpp"
#include "platform/BundleInfo.hpp"
#include "signing/AppleAnchor.hpp"
#include "signing/CheckBudget.hpp"
#include "signing/SealedLayout.hpp"
#include "signing/SignatureIntegrity.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

// Whether code is valid and signed through a trusted Apple anchor throughout: every Mach-O file
// under a bundle's root must be covered by a valid seal, whether its own signature, the resource
// hash of a valid seal, or nested code that is valid in turn.
//
// A file is valid when every slice carries a signature chaining to the anchor whose sealed items
// are all intact. A deep bundle or framework is valid when nothing lies outside its sealed
// folders (see sealedLayout), its main executable (see mainExecutable) is valid in every slice
// and seals the Info.plist naming it and the CodeResources file, and the resources that file
// seals hold, nested code checked the same way as deep as maxNestingDepth. A framework's other
// versions must be valid likewise or hold no Mach-O file. A shallow bundle keeps the plain rule:
// its main executable as found by bundleExecutable, what it happens to seal intact. One object
// makes one check: its budget bounds the work of a hostile bundle.
class CodeValidity {
  public:
    // Both must outlive this object.
    CodeValidity(const BundleInfo& bundles, const TrustedAnchors& anchors)
        : bundles_(bundles), anchors_(anchors) {}

    // For a file or a bundle folder.
    [[nodiscard]] bool valid(const std::string& path);

  private:
    struct ExecutableSeal {
        SealedFiles files;      // a bundle's; a loose file's Info.plist is its own section
        bool bundle = false;    // the main executable of a bundle
        bool mustSeal = false;  // its Info.plist and CodeResources in every CodeDirectory
    };
    struct ExecutableCheck {
        bool valid = false;
        bool sealsResources = false;
    };

    // Every slice, each by its own CMS signature, or when `cdhash` names one of its
    // CodeDirectories, by that directory alone, which the naming seal binds.
    ExecutableCheck executableValid(const std::string& path, const ExecutableSeal& seal,
                                    std::optional<ByteView> cdhash);
    // Absent when the slice is not valid; else whether it seals a CodeResources file.
    std::optional<bool> sliceValid(ByteView blob, const FileReader& file, FileRange slice,
                                   const ExecutableSeal& seal);
    std::optional<bool> boundSliceValid(const CodeDirectory& directory, const SuperBlob& blobs,
                                        const FileReader& file, FileRange slice,
                                        const ExecutableSeal& seal);
    static std::optional<std::vector<std::byte>> infoPlistSection(const FileReader& file,
                                                                  FileRange slice,
                                                                  const ExecutableSeal& seal,
                                                                  bool sealed);
    bool bundleValid(const std::string& path, int depth, std::optional<ByteView> cdhash);
    bool versionValid(const SealedFolder& version, int depth, std::optional<ByteView> cdhash);
    bool shallowValid(const std::string& bundle, const SealedFolder& folder, int depth,
                      std::optional<ByteView> cdhash);
    bool resourcesValid(ByteView codeResources, const std::string& folder,
                        const std::string& executable, int depth);
    bool nestedValid(const std::string& path, ByteView cdhash, int depth);
    bool holdsMachO(const std::string& folder);

    const BundleInfo& bundles_;
    const TrustedAnchors& anchors_;
    CheckBudget budget_;
};

}  // namespace morvane

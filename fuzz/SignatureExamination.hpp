#pragma once

#include <optional>

#include "macho/ByteReader.hpp"
#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane::fuzz {

// The code of a signed slice, so that the CodeDirectories' page hashes can be checked too.
struct SignedCode {
    const FileReader& file;
    FileRange slice;
};

// Runs every step the signature reader takes on an embedded-signature blob: the SuperBlob index,
// each CodeDirectory with its special slots against the sealed blobs (and its page hashes and
// the __info_plist section when `code` is given), the CMS signature, its signer, the stored
// signed attributes and the CodeDirectories they bind, the verification over slot 0, the issuer
// chain and the anchor check, with every embedded certificate trusted so the chain walk goes as
// deep as it can.
void examineSignatureBlob(ByteView blob, const std::optional<SignedCode>& code);

}  // namespace morvane::fuzz

#pragma once

#include <functional>
#include <string>

#include "model/SignInfo.hpp"
#include "signing/AppleAnchor.hpp"
#include "signing/SignInfoReader.hpp"

namespace morvane {

// readSignInfo bound to the embedded-signature reader and the libplist bundle reader, which the
// function owns, trusting `anchors` under `applePrefixes`. Safe to call from any thread and to
// copy.
[[nodiscard]] std::function<SignInfo(const std::string& root)> machOSignInfoLookup(
    TrustedAnchors anchors = appleRootAnchors(), PathPrefixes applePrefixes = applePathPrefixes());

}  // namespace morvane

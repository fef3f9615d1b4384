#include "signing/SignInfoReader.hpp"

#include <algorithm>

namespace morvane {

namespace {

constexpr std::string_view teamSuffixSeparator = " (";

bool isUnderAnyPrefix(std::string_view path, const PathPrefixes& prefixes) {
    return std::ranges::any_of(prefixes,
                               [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// Every prefix is tried against the name as shortened by the ones before it.
std::string vendorFromCommonName(std::string_view name) {
    for (const auto prefix : developerCertPrefixes)
        if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    if (const auto cut = name.find(teamSuffixSeparator); cut != std::string_view::npos)
        name = name.substr(0, cut);
    return std::string(name);
}

// The leaf's name without developer prefix and team suffix, else the team identifier. A name
// that reduces to "unsigned" counts as none.
std::string vendorOf(const CodeSignature& signature) {
    auto vendor = signature.leafCommonName ? vendorFromCommonName(*signature.leafCommonName)
                                           : std::string(unsignedVendor);
    if (vendor == unsignedVendor && signature.teamIdentifier && !signature.teamIdentifier->empty())
        return *signature.teamIdentifier;
    return vendor;
}

}  // namespace

PathPrefixes applePathPrefixes() {
    return PathPrefixes(appleAnchorPrefixes.begin(), appleAnchorPrefixes.end());
}

SignInfo readSignInfo(const std::string& path, const CodeSigning& signing) {
    static const PathPrefixes prefixes = applePathPrefixes();
    return readSignInfo(path, signing, prefixes);
}

SignInfo readSignInfo(const std::string& path, const CodeSigning& signing,
                      const PathPrefixes& applePrefixes) {
    // Code elsewhere is never Apple's, whoever signed it, so its anchor is not even judged.
    const auto check =
        isUnderAnyPrefix(path, applePrefixes) ? AppleAnchorCheck::check : AppleAnchorCheck::skip;
    const auto signature = signing.signatureOf(path, check);
    if (check == AppleAnchorCheck::check && signature.appleAnchored)
        return SignInfo{true, std::string(appleVendor)};
    return SignInfo{false, vendorOf(signature)};
}

}  // namespace morvane

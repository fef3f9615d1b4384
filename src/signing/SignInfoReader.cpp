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

bool isAppleAnchored(const StaticCode& code, const CodeSigning& signing) {
    const auto requirement = signing.createRequirement(appleAnchorRequirement);
    return requirement && signing.checkValidity(code, *requirement) == signingSuccess;
}

std::string certificateVendor(const SigningInformation& information, const CodeSigning& signing) {
    const auto& certificates = information.certificates;
    if (!certificates || certificates->empty() || !certificates->front())
        return std::string(unsignedVendor);
    const auto commonName = signing.copyCommonName(*certificates->front());
    if (commonName.status != signingSuccess || !commonName.name) return std::string(unsignedVendor);
    return vendorFromCommonName(*commonName.name);
}

SignInfo unsignedInfo() { return SignInfo{false, std::string(unsignedVendor)}; }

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
    const auto created = signing.createStaticCode(path);
    if (created.status != signingSuccess || !created.code) return unsignedInfo();
    if (isUnderAnyPrefix(path, applePrefixes) && isAppleAnchored(*created.code, signing))
        return SignInfo{true, std::string(appleVendor)};

    const auto signingInformation = signing.copySigningInformation(*created.code);
    if (signingInformation.status != signingSuccess || !signingInformation.information)
        return unsignedInfo();
    const auto& information = *signingInformation.information;
    auto vendor = certificateVendor(information, signing);
    if (vendor == unsignedVendor && information.teamIdentifier &&
        !information.teamIdentifier->empty())
        vendor = *information.teamIdentifier;
    return SignInfo{false, std::move(vendor)};
}

}  // namespace morvane

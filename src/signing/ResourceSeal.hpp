#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/ResourceRules.hpp"

namespace morvane {

// What a resource seal records of one path.
struct SealedResource {
    enum class Kind { file, symbolicLink, nestedCode };
    Kind kind = Kind::file;
    CodeHashType hashType = CodeHashType::sha256;
    std::vector<std::byte> hash;  // of the file's bytes, or the nested code's CodeDirectory
    std::string linkTarget;       // the text of a symbolic link
    bool optional = false;

    bool operator==(const SealedResource&) const = default;
};

// The seal a bundle's CodeResources file records: the rules and every sealed path, relative to
// the sealed folder.
struct ResourceSeal {
    ResourceRules rules;
    std::map<std::string, SealedResource> resources;
};

// The seal in `codeResources` (a property list, XML or binary): `files2` (its `hash2`, SHA-256,
// else `hash`, SHA-1) under `rules2`, or when files2 is absent the older `files` (SHA-1) under
// `rules`. Absent when the list cannot be read, the rules are missing or refused, an entry is of
// no known form, or a path is not a plain relative path (empty, absolute, or with an empty, "."
// or ".." component).
// Plain XML, as signing tools write it, is read by readPlainXmlSeal; what that does not read, by
// parseResourceSealByLibplist, which gives the same seal for what both read.
[[nodiscard]] std::optional<ResourceSeal> parseResourceSeal(ByteView codeResources);

// The same through libplist's reading of the whole property list, within the bounds of
// PlistBounds.hpp: the general reader, for any form.
[[nodiscard]] std::optional<ResourceSeal> parseResourceSealByLibplist(ByteView codeResources);

}  // namespace morvane

/*
 * Writes an application or framework bundle to disk, with signed executables and a resource seal
 * computed from the same content. Hashes travel from the inside out: nested frameworks and the
 * helper are built first, their CodeDirectory hashes go into the CodeResources text, and the main
 * executable is then signed over that text and the Info.plist, unless the options leave either
 * out. Its own hash is handed back so that an enclosing bundle can seal this one in turn.
 */
#include "support/SignedMachOBundle.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "signing/Digest.hpp"
#include "support/InfoPlist.hpp"

namespace morvane::test {

namespace {

namespace fs = std::filesystem;

// A `length` of 0 keeps the whole hash; any other value must not exceed the hash's size, since
// that many bytes are read from it.
std::string digest(CodeHashType type, const std::string& bytes, std::size_t length = 0) {
    const auto hash = digestOf(type, std::as_bytes(std::span(bytes.data(), bytes.size())));
    return std::string(reinterpret_cast<const char*>(hash.data()), length ? length : hash.size());
}

plist_t data(const std::string& bytes) { return plist_new_data(bytes.data(), bytes.size()); }

// An empty `names` leaves a rule that carries only its weight. The dictionary takes over each item
// set in it, so nothing added here is freed separately.
plist_t flags(std::initializer_list<const char*> names, double weight) {
    plist_t rule = plist_new_dict();
    for (const char* name : names) plist_dict_set_item(rule, name, plist_new_bool(1));
    plist_dict_set_item(rule, "weight", plist_new_real(weight));
    return rule;
}

plist_t legacyRules() {
    plist_t rules = plist_new_dict();
    plist_dict_set_item(rules, "^Resources/", plist_new_bool(1));
    plist_dict_set_item(rules, "^Resources/.*\\.lproj/", flags({"optional"}, 1000));
    plist_dict_set_item(rules, "^Resources/Logs/", flags({"omit"}, 1100));
    plist_dict_set_item(rules, "^version.plist$", plist_new_bool(1));
    return rules;
}

plist_t currentRules() {
    plist_t rules = plist_new_dict();
    plist_dict_set_item(rules, "^.*", plist_new_bool(1));
    plist_dict_set_item(rules, "^(.*/)?\\.DS_Store$", flags({"omit"}, 2000));
    plist_dict_set_item(rules, "^(Frameworks|MacOS)/", flags({"nested"}, 10));
    // Info.plist at the top matches three patterns: `^.*`, `^[^/]+$` at 10 and this one at 20,
    // whose higher weight wins and keeps it out of the seal. A framework's Resources/Info.plist
    // does not match it and is sealed under `^Resources/`.
    plist_dict_set_item(rules, "^Info\\.plist$", flags({"omit"}, 20));
    plist_dict_set_item(rules, "^Resources/", flags({}, 20));
    plist_dict_set_item(rules, "^Resources/.*\\.lproj/", flags({"optional"}, 1000));
    plist_dict_set_item(rules, "^Resources/Logs/", flags({"omit"}, 1500));
    plist_dict_set_item(rules, "^[^/]+$", flags({"nested"}, 10));
    return rules;
}

plist_t fileEntry(const std::string& content, bool optional) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "hash", data(digest(CodeHashType::sha1, content)));
    plist_dict_set_item(entry, "hash2", data(digest(CodeHashType::sha256, content)));
    if (optional) plist_dict_set_item(entry, "optional", plist_new_bool(1));
    return entry;
}

// `nested`: relative path to the CodeDirectory hash (cut to 20 bytes) of each nested code.
std::string codeResources(const SignedBundleOptions& options,
                          const std::map<std::string, std::string>& nested) {
    plist_t files = plist_new_dict();
    plist_t files2 = plist_new_dict();
    for (const auto& [path, content] : options.files) {
        plist_dict_set_item(files, path.c_str(), data(digest(CodeHashType::sha1, content)));
        plist_dict_set_item(files2, path.c_str(), fileEntry(content, false));
    }
    for (const auto& [path, target] : options.links) {
        plist_dict_set_item(files, path.c_str(), data(digest(CodeHashType::sha1, target)));
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "symlink", plist_new_string(target.c_str()));
        plist_dict_set_item(files2, path.c_str(), entry);
    }
    // The file is not written along with this entry, so a check has to accept its absence by the
    // optional flag. Set after the loops, the entry replaces one already recorded for the same
    // path.
    plist_t optional = plist_new_dict();
    plist_dict_set_item(optional, "hash", data(digest(CodeHashType::sha1, "gone")));
    plist_dict_set_item(optional, "optional", plist_new_bool(1));
    plist_dict_set_item(files, options.optionalMissing.c_str(), optional);
    plist_dict_set_item(files2, options.optionalMissing.c_str(), fileEntry("gone", true));
    // Nested code goes into files2 alone, so a legacy seal carries no record of it.
    for (const auto& [path, cdhash] : nested) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "cdhash", data(cdhash));
        plist_dict_set_item(entry, "requirement", plist_new_string("anchor apple"));
        plist_dict_set_item(files2, path.c_str(), entry);
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "files", files);
    plist_dict_set_item(root, "rules", legacyRules());
    if (options.legacySeal) {
        // Not attached to `root`, so freeing the root would not reach it; in the other branch the
        // root owns it.
        plist_free(files2);
    } else {
        plist_dict_set_item(root, "files2", files2);
        plist_dict_set_item(root, "rules2", currentRules());
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    std::free(xml);
    plist_free(root);
    return text;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The slot-0 CodeDirectory's hash cut to 20 bytes, as a seal names nested code.
std::string cdhashOf(const SignedMachO& built) {
    const auto start = built.directoryOffsets.front();
    std::size_t length = 0;  // the CodeDirectory's own big-endian length field
    // Bytes 4 to 7 are read highest first: 00 00 01 2C gives 0, 0, 1, then 1 * 256 + 44 = 300. The
    // unsigned cast keeps a byte of 0x80 or more from sign-extending over the earlier ones.
    for (std::size_t i = 4; i < 8; ++i)
        length = length << 8 | static_cast<unsigned char>(built.bytes[start + i]);
    return digest(CodeHashType::sha256, built.bytes.substr(start, length), 20);
}

struct Built {
    std::string bytes;
    std::string cdhash;  // of the slice a seal names
};

// Thin, or universal (x86_64, then arm64) named by the slice `namedSlice` (a CPU type).
Built buildCode(MachOSignatureOptions options, bool universal, std::uint32_t namedSlice) {
    if (!universal) {
        const auto built = buildSignedMachO(options);
        return {built.bytes, cdhashOf(built)};
    }
    // `options` is a copy, so the caller's CPU type stays as it was, and both slices are signed
    // over the same Info.plist and resources. A `namedSlice` other than x86_64 selects the arm64
    // hash.
    options.cpuType = cpuX86_64;
    const auto intel = buildSignedMachO(options);
    options.cpuType = cpuArm64;
    const auto arm = buildSignedMachO(options);
    return {buildUniversal({{cpuX86_64, 3, intel.bytes}, {cpuArm64, 0, arm.bytes}}),
            cdhashOf(namedSlice == cpuX86_64 ? intel : arm)};
}

std::string nameOf(const SignedBundleOptions& options) {
    if (!options.name.empty()) return options.name;
    return options.framework ? "Kit" : "Tool";
}

// Declared ahead because writeBundle and writeSealedFolder call each other: a sealed folder writes
// its frameworks as bundles, which have sealed folders of their own.
std::string writeBundle(const fs::path& parent, const SignedBundleOptions& options,
                        std::string& cdhash);

// The places are given separately since they differ by kind: Contents/MacOS/Tool with
// Contents/Info.plist in an application, Versions/A/Kit with Versions/A/Resources/Info.plist in a
// framework.
struct SealedFolderPaths {
    fs::path folder;
    fs::path executable;
    fs::path infoPlist;
};

// Writes one sealed folder (an application's Contents or a framework version) and returns the
// hash its main executable is named by.
std::string writeSealedFolder(const SealedFolderPaths& paths, const std::string& infoPlist,
                              const SignedBundleOptions& options) {
    std::map<std::string, std::string> nested;
    // Frameworks come first because the seal needs their hashes. Their names must differ: two
    // unnamed ones would both be Kit.framework, and the second would throw on making
    // Versions/Current again.
    for (const auto& framework : options.frameworks) {
        std::string hash;
        const auto written = writeBundle(paths.folder / "Frameworks", framework, hash);
        nested.emplace("Frameworks/" + fs::path(written).filename().string(), hash);
    }
    if (options.nestedHelper) {
        MachOSignatureOptions helper;
        helper.signer = options.signer;
        const auto built = buildCode(helper, options.universalHelper, cpuX86_64);
        writeFile(paths.folder / "MacOS" / "helper", built.bytes);
        nested.emplace("MacOS/helper", built.cdhash);
    }
    // The text must be final before the main executable is built, since the signature can cover
    // it; the same string is written to disk below, so the two match byte for byte.
    const auto resources = codeResources(options, nested);
    MachOSignatureOptions main;
    main.signer = options.signer;
    if (options.sealInfoPlist) main.infoPlist = infoPlist;
    if (options.sealResources) main.codeResources = resources;
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first zero byte and be empty.
    main.requirements = std::string("\x00\x00\x00\x00", 4);
    const auto built = buildCode(main, options.universalExecutable, cpuArm64);
    writeFile(paths.executable, built.bytes);
    writeFile(paths.infoPlist, infoPlist);
    writeFile(paths.folder / "_CodeSignature" / "CodeResources", resources);
    for (const auto& [path, content] : options.files) writeFile(paths.folder / path, content);
    for (const auto& [path, target] : options.links) {
        fs::create_directories((paths.folder / path).parent_path());
        fs::create_symlink(target, paths.folder / path);
    }
    return built.cdhash;
}

std::string infoPlistOf(const SignedBundleOptions& options) {
    const auto name = nameOf(options);
    PlistEntries entries;
    const auto executable = options.executableKey.value_or(name);
    if (!executable.empty()) entries.emplace_back("CFBundleExecutable", executable);
    entries.emplace_back("CFBundleIdentifier", "org.morvane.fixture." + name);
    return xmlInfoPlist(entries);
}

// Returns the bundle's path; `cdhash` is set to the hash a seal names it by.
std::string writeBundle(const fs::path& parent, const SignedBundleOptions& options,
                        std::string& cdhash) {
    const auto name = nameOf(options);
    const auto infoPlist = infoPlistOf(options);
    const fs::path bundle = parent / (name + (options.framework ? ".framework" : ".app"));
    if (!options.framework) {
        const auto contents = bundle / "Contents";
        cdhash = writeSealedFolder({contents, contents / "MacOS" / name, contents / "Info.plist"},
                                   infoPlist, options);
        return bundle.string();
    }
    // Copied because a framework's Info.plist lies under Resources/ and must be sealed as a file
    // too. emplace keeps an entry the caller already gave for that path, and the loop over files
    // then writes it over the generated one.
    auto sealed = options;
    sealed.files.emplace("Resources/Info.plist", infoPlist);
    const auto versions = bundle / "Versions";
    const auto writeVersion = [&](const char* version) {
        const auto folder = versions / version;
        fs::create_directories(folder);
        return writeSealedFolder({folder, folder / name, folder / "Resources" / "Info.plist"},
                                 infoPlist, sealed);
    };
    // The caller gets version A's hash, the version Current leads to; B's is dropped.
    cdhash = writeVersion("A");
    if (options.secondVersion) writeVersion("B");
    // The targets are relative, so the bundle can be moved whole: Kit leads to
    // Versions/Current/Kit and from there to Versions/A/Kit.
    fs::create_directory_symlink("A", versions / "Current");
    fs::create_symlink("Versions/Current/" + name, bundle / name);
    fs::create_directory_symlink("Versions/Current/Resources", bundle / "Resources");
    return bundle.string();
}

}  // namespace

std::string writeSignedBundle(const std::string& parent, const SignedBundleOptions& options) {
    std::string cdhash;
    return writeBundle(parent, options, cdhash);
}

}  // namespace morvane::test

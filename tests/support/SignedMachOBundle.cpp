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

std::string digest(CodeHashType type, const std::string& bytes, std::size_t length = 0) {
    const auto hash = digestOf(type, std::as_bytes(std::span(bytes.data(), bytes.size())));
    return std::string(reinterpret_cast<const char*>(hash.data()), length ? length : hash.size());
}

plist_t data(const std::string& bytes) { return plist_new_data(bytes.data(), bytes.size()); }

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

std::string codeResources(const SignedBundleOptions& options, const std::string& helperDirectory) {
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
    plist_t optional = plist_new_dict();
    plist_dict_set_item(optional, "hash", data(digest(CodeHashType::sha1, "gone")));
    plist_dict_set_item(optional, "optional", plist_new_bool(1));
    plist_dict_set_item(files, options.optionalMissing.c_str(), optional);
    plist_dict_set_item(files2, options.optionalMissing.c_str(), fileEntry("gone", true));
    if (!helperDirectory.empty()) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "cdhash",
                            data(digest(CodeHashType::sha256, helperDirectory, 20)));
        plist_dict_set_item(entry, "requirement", plist_new_string("anchor apple"));
        plist_dict_set_item(files2, "MacOS/helper", entry);
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "files", files);
    plist_dict_set_item(root, "rules", legacyRules());
    if (options.legacySeal) {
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

}  // namespace

std::string writeSignedBundle(const std::string& parent, const SignedBundleOptions& given) {
    auto options = given;
    const std::string name = options.framework ? "Kit" : "Tool";
    const fs::path bundle = fs::path(parent) / (name + (options.framework ? ".framework" : ".app"));
    const fs::path contents = options.framework ? bundle / "Versions" / "A" : bundle / "Contents";
    const fs::path executable = options.framework ? contents / name : contents / "MacOS" / name;
    const fs::path infoPlistPath =
        options.framework ? contents / "Resources" / "Info.plist" : contents / "Info.plist";
    const auto infoPlist = xmlInfoPlist(
        {{"CFBundleExecutable", name}, {"CFBundleIdentifier", "org.morvane.fixture." + name}});
    if (options.framework) {
        options.files.emplace("Resources/Info.plist", infoPlist);
        fs::create_directories(contents);
        fs::create_directory_symlink("A", bundle / "Versions" / "Current");
    }
    std::string helperDirectory;
    if (options.nestedHelper) {
        MachOSignatureOptions helper;
        helper.signer = options.signer;
        if (options.universalHelper) helper.cpuType = cpuX86_64;
        const auto built = buildSignedMachO(helper);
        const auto start = built.directoryOffsets.front();
        std::size_t length = 0;  // the CodeDirectory's own big-endian length field
        for (std::size_t i = 4; i < 8; ++i)
            length = length << 8 | static_cast<unsigned char>(built.bytes[start + i]);
        helperDirectory = built.bytes.substr(start, length);
        auto bytes = built.bytes;
        if (options.universalHelper) {
            helper.cpuType = cpuArm64;
            bytes = buildUniversal(
                {{cpuX86_64, 3, built.bytes}, {cpuArm64, 0, buildSignedMachO(helper).bytes}});
        }
        writeFile(contents / "MacOS" / "helper", bytes);
    }
    const auto resources = codeResources(options, helperDirectory);
    MachOSignatureOptions main;
    main.signer = options.signer;
    main.infoPlist = infoPlist;
    main.codeResources = resources;
    main.requirements = std::string("\x00\x00\x00\x00", 4);
    writeFile(executable, buildSignedMachO(main).bytes);
    writeFile(infoPlistPath, infoPlist);
    writeFile(contents / "_CodeSignature" / "CodeResources", resources);
    for (const auto& [path, content] : options.files) writeFile(contents / path, content);
    for (const auto& [path, target] : options.links) {
        fs::create_directories((contents / path).parent_path());
        fs::create_symlink(target, contents / path);
    }
    return bundle.string();
}

}  // namespace morvane::test

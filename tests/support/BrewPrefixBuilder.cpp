#include "support/BrewPrefixBuilder.hpp"

#include <filesystem>
#include <fstream>

#include "model/JsonWriter.hpp"

namespace morvane::test {

namespace fs = std::filesystem;

namespace {

void appendKey(std::string& out, std::string_view key) {
    if (out.size() > 1) out += ',';
    appendJsonString(out, key);
    out += ':';
}

void appendOptionalString(std::string& out, const std::optional<std::string>& value) {
    if (value)
        appendJsonString(out, *value);
    else
        out += "null";
}

std::string dependenciesJson(const std::vector<std::string>& names) {
    std::string out = "[";
    for (const auto& name : names) {
        if (out.size() > 1) out += ',';
        out += "{\"full_name\":";
        appendJsonString(out, name);
        out += R"(,"version":"1.0","revision":0,"pkg_version":"1.0","declared_directly":true})";
    }
    return out + "]";
}

std::string sourceJson(const ReceiptShape& shape, const std::string& name,
                       const std::string& version) {
    std::string out = "{";
    appendKey(out, "path");
    appendJsonString(
        out, "/usr/local/Homebrew/Library/Taps/homebrew/homebrew-core/Formula/" + name + ".rb");
    if (shape.keys != ReceiptShape::Keys::tappedFrom) {
        appendKey(out, "tap");
        appendOptionalString(out, shape.tap);
    }
    appendKey(out, "tap_git_head");
    out += "null";
    appendKey(out, "spec");
    appendJsonString(out, shape.head ? "head" : "stable");
    appendKey(out, "versions");
    out += "{\"stable\":";
    appendJsonString(out, version);
    out += R"(,"head":null,"version_scheme":0})";
    return out + "}";
}

}  // namespace

std::string ReceiptShape::json(const std::string& name, const std::string& version) const {
    std::string out = "{";
    appendKey(out, "homebrew_version");
    appendJsonString(out, keys == Keys::current ? "4.2.21" : "1.1.9");
    appendKey(out, "used_options");
    appendJsonStringArray(out, options);
    appendKey(out, "unused_options");
    out += "[]";
    appendKey(out, "built_as_bottle");
    out += "true";
    appendKey(out, "poured_from_bottle");
    out += options.empty() && !head ? "true" : "false";
    if (keys == Keys::current) {
        appendKey(out, "loaded_from_api");
        out += "true";
        appendKey(out, "installed_as_dependency");
        out += onRequest ? "false" : "true";
        appendKey(out, "installed_on_request");
        out += onRequest ? "true" : "false";
    }
    appendKey(out, "changed_files");
    out += "[]";
    appendKey(out, "time");
    appendJsonNumber(out, time);
    appendKey(out, "source_modified_time");
    out += "1699990000";
    if (keys == Keys::tappedFrom) {
        appendKey(out, "HEAD");
        out += head ? "\"0123abcd\"" : "null";
        appendKey(out, "tapped_from");
        appendOptionalString(out, tap);
    }
    appendKey(out, "compiler");
    out += "\"clang\"";
    appendKey(out, "aliases");
    out += "[]";
    appendKey(out, "runtime_dependencies");
    out += dependenciesJson(dependencies);
    appendKey(out, "source");
    out += sourceJson(*this, name, version);
    appendKey(out, "arch");
    out += "\"x86_64\"";
    appendKey(out, "built_on");
    out += R"({"os":"Macintosh","os_version":"macOS 13","cpu_family":"penryn","xcode":"15.0"})";
    return out + "}\n";
}

void BrewPrefixBuilder::write(const std::string& relative, const std::string& bytes) const {
    const fs::path target = fs::path(root_) / relative;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << bytes;
}

void BrewPrefixBuilder::link(const std::string& relative, const std::string& target) const {
    const fs::path at = fs::path(root_) / relative;
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

void BrewPrefixBuilder::keg(const std::string& name, const std::string& version,
                            const std::optional<std::string>& receipt) const {
    const std::string keg = "Cellar/" + name + "/" + version;
    fs::create_directories(fs::path(root_) / keg / "bin");
    if (receipt) write(keg + "/INSTALL_RECEIPT.json", *receipt);
}

void BrewPrefixBuilder::keg(const std::string& name, const std::string& version,
                            const ReceiptShape& shape) const {
    keg(name, version, shape.json(name, version));
}

void BrewPrefixBuilder::optLink(const std::string& name, const std::string& version) const {
    link("opt/" + name, "../Cellar/" + name + "/" + version);
}

void BrewPrefixBuilder::pin(const std::string& name, const std::string& version) const {
    link("var/homebrew/pinned/" + name, "../../../Cellar/" + name + "/" + version);
}

void BrewPrefixBuilder::tap(const std::string& user, const std::string& repo,
                            const std::optional<std::string>& origin) const {
    std::string config = "[core]\n\trepositoryformatversion = 0\n\tbare = false\n";
    if (origin)
        config += "[remote \"origin\"]\n\turl = " + *origin +
                  "\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n";
    config += "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
    write("Homebrew/Library/Taps/" + user + "/homebrew-" + repo + "/.git/config", config);
}

void BrewPrefixBuilder::cask(const std::string& token,
                             const std::optional<std::string>& tap) const {
    fs::create_directories(fs::path(root_) / "Caskroom" / token / "1.0");
    if (!tap) return;
    std::string receipt = R"({"homebrew_version":"4.3.5","loaded_from_api":true,)"
                          R"("installed_as_dependency":false,"installed_on_request":true,)"
                          R"("time":1720000000,"runtime_dependencies":{},"source":{"path":)";
    appendJsonString(receipt,
                     "/usr/local/Caskroom/" + token + "/.metadata/1.0/x/Casks/" + token + ".rb");
    receipt += ",\"tap\":";
    appendJsonString(receipt, *tap);
    receipt += R"(,"tap_git_head":null,"version":"1.0"},"arch":"x86_64"})";
    caskWithReceipt(token, receipt);
}

void BrewPrefixBuilder::caskWithReceipt(const std::string& token,
                                        const std::string& receipt) const {
    write("Caskroom/" + token + "/.metadata/INSTALL_RECEIPT.json", receipt);
}

}  // namespace morvane::test

#include "support/InfoPlist.hpp"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>

namespace morvane::test {

namespace {

plist_t dictionary(const PlistEntries& entries) {
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    return root;
}

template <typename Writer>
std::string serialise(const PlistEntries& entries, Writer writer) {
    plist_t root = dictionary(entries);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    writer(root, &bytes, &length);
    std::string result(bytes, length);
    std::free(bytes);
    plist_free(root);
    return result;
}

}  // namespace

std::string xmlInfoPlist(const PlistEntries& entries) { return serialise(entries, plist_to_xml); }

std::string binaryInfoPlist(const PlistEntries& entries) {
    return serialise(entries, plist_to_bin);
}

}  // namespace morvane::test

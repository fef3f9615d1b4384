#pragma once

#include <string>
#include <vector>

namespace morvane::test {

// File names that break naive line-, field- or text-based formats: line breaks, quotes, commas,
// control characters and bytes that are not UTF-8 (as a Linux file system allows).
inline const std::vector<std::string> oddNames = {
    "line\nfeed",
    "carriage\rreturn",
    "say \"hi\"",
    "comma,separated",
    "latin1-caf\xE9",
    "\xFF\xFE",
    "lone-\x80",
    "cut-utf8-\xC3",
    "mixed \"a,b\"\n\xC3\xA9\xE9",
    "back\\slash",
    "tab\there",
    "\x01"
    "control",
    "surrogate-\xED\xB2\x80",
};

// Makes a tree below `root` with one thin x86_64 Mach-O file under every odd name, at the top and
// inside a folder whose name is odd too; returns the files' paths.
std::vector<std::string> makeOddNameTree(const std::string& root);

}  // namespace morvane::test

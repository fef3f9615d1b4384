#pragma once

#include <string>

#include "scan/ScanFile.hpp"

namespace morvane::test {

// A cache file's text with `date` in the place of its own, in the room a prepared save keeps for
// any date: the date's text, then blanks up to 24 bytes.
inline std::string withDate(std::string text, double date) {
    const std::size_t from = text.find("\"date\":") + 7;
    auto room = encodedScanFileDate(date);
    room.resize(24, ' ');
    return text.replace(from, text.find(',', from) - from, room);
}

}  // namespace morvane::test

/*
 * Checks how a Trash name is built from an item's name and a copy number: the number goes after
 * the extension, and the stem is cut when the whole would be too long, without splitting a UTF-8
 * character.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/Utf8.hpp"
#include "platform/TrashNames.hpp"

namespace morvane {
namespace {

TEST(TrashNamesTest, GivenNamesOfEveryLengthWeShouldNumberThemAndKeepThemShortEnough) {
    const std::string longStem(300, 'a');
    std::string accented;  // "é" is two bytes: an odd cut would split one
    while (accented.size() < 299) accented += "\xC3\xA9";
    struct Case {
        std::string name;
        int copy;
        std::string expected;
    };
    // The long results come to 245 bytes: 239 + 6 for ".plist", or 236 + 6 + 3 with " 12". The
    // accented one stops at 238 + 6 = 244, because byte 239 would be half of an "é".
    const Case cases[] = {
        {"Foo.app", 1, "Foo.app"},
        {"Foo.app", 2, "Foo.app 2"},
        {std::string(245, 'b'), 1, std::string(245, 'b')},
        {std::string(245, 'b'), 2, std::string(243, 'b') + " 2"},
        {longStem + ".plist", 1, std::string(239, 'a') + ".plist"},
        {longStem + ".plist", 12, std::string(236, 'a') + ".plist 12"},
        {accented + "x.plist", 1, accented.substr(0, 238) + ".plist"},
        {"." + longStem, 1, "." + std::string(244, 'a')},    // a hidden name has no extension
        {"a." + longStem, 1, "a." + std::string(243, 'a')},  // nor one longer than the room
    };
    for (const auto& c : cases) {
        const std::string name = trashName(c.name, c.copy);
        EXPECT_EQ(name, c.expected) << c.name.size() << " bytes, copy " << c.copy;
        EXPECT_LE(name.size(), longestTrashName);
        EXPECT_TRUE(isValidUtf8(name));
    }
}

}  // namespace
}  // namespace morvane

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/NotificationCenter.hpp"

namespace morvane {
namespace {

TEST(NotificationCenter, GivenObserversWeShouldTellThoseOfThePostedNameInRegistrationOrder) {
    NotificationCenter center;
    std::vector<std::string> heard;
    const int first = center.addObserver("mnOne", [&] { heard.push_back("first"); });
    (void)center.addObserver("mnTwo", [&] { heard.push_back("other name"); });
    (void)center.addObserver("mnOne", [&] { heard.push_back("second"); });

    center.post("mnOne");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

    heard.clear();
    center.removeObserver(first);
    center.removeObserver(first);  // a second removal is harmless
    center.post("mnOne");
    center.post("mnNobody");
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
}

TEST(NotificationCenter, GivenObserversChangedDuringAPostWeShouldTellOnlyThoseStillThere) {
    NotificationCenter center;
    std::vector<std::string> heard;
    int second = -1;
    (void)center.addObserver("mnShow", [&] {
        heard.push_back("first");
        center.removeObserver(second);
        (void)center.addObserver("mnShow", [&] { heard.push_back("added"); });
    });
    second = center.addObserver("mnShow", [&] { heard.push_back("second"); });
    int self = -1;
    self = center.addObserver("mnShow", [&] {
        center.removeObserver(self);  // removing itself while running
        heard.push_back("self");
    });

    center.post("mnShow");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self"}));
    heard.clear();
    center.post("mnShow");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "added"}));
}

}  // namespace
}  // namespace morvane

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <fstream>

#include "scan/Migration.hpp"
#include "support/TempDir.hpp"
#include "ui/QtPreferences.hpp"
#include "view/ContentView.hpp"

namespace morvane {
namespace {

TEST(SettingsNames, GivenADomainWeShouldNameItsOrganisationInDomainFormAndItsApplication) {
    struct Case {
        const char* domain;
        SettingsNames expected;
    };
    for (const auto& c : {Case{"org.morvane.Morvane", {"morvane.org", "Morvane"}},
                          Case{"com.example.tools.Finder2", {"tools.example.com", "Finder2"}},
                          Case{"Solo", {"Solo", "Solo"}}})
        EXPECT_EQ(settingsNames(c.domain), c.expected) << c.domain;
}

class QtPreferencesTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    QString file = QString::fromStdString(dir / "prefs.conf");
};

TEST_F(QtPreferencesTest, GivenWrittenValuesWeShouldReadThemBackFromTheFileInAnotherStore) {
    {
        const auto prefs = QtPreferences::atFile(file);
        EXPECT_FALSE(prefs->boolValue(acceptedDisclaimerKey).has_value());
        EXPECT_FALSE(prefs->numberValue(fontDeltaKey).has_value());
        prefs->setBool(acceptedDisclaimerKey, true);
        prefs->setNumber(fontDeltaKey, -3);
    }
    std::ifstream in(file.toStdString());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("QF_acceptedDisclaimer=true"), std::string::npos) << text;
    EXPECT_NE(text.find("QF_fontDelta=-3"), std::string::npos) << text;

    const auto reopened = QtPreferences::atFile(file);
    EXPECT_EQ(reopened->boolValue(acceptedDisclaimerKey), true);
    EXPECT_EQ(reopened->numberValue(fontDeltaKey), -3.0);
    reopened->setBool(acceptedDisclaimerKey, false);
    EXPECT_EQ(QtPreferences::atFile(file)->boolValue(acceptedDisclaimerKey), false);
}

TEST_F(QtPreferencesTest, GivenAHandEditedFileWeShouldReadNoNumberFromText) {
    std::ofstream(file.toStdString()) << "[General]\nQF_fontDelta=large\nQF_acceptedDisclaimer=1\n";
    const auto prefs = QtPreferences::atFile(file);
    EXPECT_FALSE(prefs->numberValue(fontDeltaKey).has_value());
    EXPECT_EQ(prefs->boolValue(acceptedDisclaimerKey), true);
}

// The native stores are placed under a temporary user folder for the test and put back after.
class NativeStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, "probe.org", "Probe");
        userFolder = QFileInfo(QFileInfo(probe.fileName()).path()).path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.path().string()));
    }
    void TearDown() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder);
    }

    test::TempDir dir;
    QString userFolder;
};

TEST_F(NativeStoreTest, GivenAPredecessorStoreOnlyWhenItExistsWeShouldMigrateItsDisclaimer) {
    EXPECT_EQ(QtPreferences::predecessor(), nullptr);
    const auto standard = QtPreferences::standard();
    EXPECT_TRUE(standard->fileName().startsWith(QString::fromStdString(dir.path().string())));

    const SettingsNames old = settingsNames(MORVANE_PREDECESSOR_DOMAIN);
    dir.write((old.organization + "/" + old.application + ".conf").toStdString(),
              "[General]\nQF_acceptedDisclaimer=true\n");
    const auto predecessor = QtPreferences::predecessor();
    ASSERT_NE(predecessor, nullptr);

    migrateFromPredecessor({*standard, predecessor.get(), dir / "none.json", dir / "cache.json"});
    EXPECT_EQ(QtPreferences::standard()->boolValue(acceptedDisclaimerKey), true);
    EXPECT_EQ(QtPreferences::standard()->boolValue(migratedFromPredecessorKey), true);
}

}  // namespace
}  // namespace morvane

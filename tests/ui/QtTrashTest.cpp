#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/ScopedVariable.hpp"
#include "support/TempDir.hpp"
#include "support/TrashRecord.hpp"
#include "ui/QtTrash.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The original path a .trashinfo file records, as a file manager decodes it.
std::string restorePath(const fs::path& info) {
    return test::decodedTrashPath(contents(info)).value_or("no valid record in: " + contents(info));
}

// Home, data folder and items share one temporary folder, so Qt picks the home Trash.
class QtTrashTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string data = dir / "home/.local/share";
    test::ScopedVariable home{"HOME", dir / "home"};
    test::ScopedVariable dataHome{"XDG_DATA_HOME", data};
    QtTrash trash;

    [[nodiscard]] fs::path trashFolder() const { return fs::path(data) / "Trash"; }
};

TEST_F(QtTrashTest, GivenAFileAndAFolderWeShouldMoveThemIntoTheTrashWithTheirRestoreInfo) {
    const std::string file = dir.write("items/App Notes.txt", "x");
    const std::string folder = dir.makeDir("items/Foo.app/Contents");
    const std::string bundle = fs::path(folder).parent_path().string();

    EXPECT_EQ(trash.moveToTrash(file), std::nullopt);
    EXPECT_EQ(trash.moveToTrash(bundle), std::nullopt);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_TRUE(fs::is_regular_file(trashFolder() / "files/App Notes.txt"));
    EXPECT_TRUE(fs::is_directory(trashFolder() / "files/Foo.app/Contents"));
    EXPECT_EQ(restorePath(trashFolder() / "info/App Notes.txt.trashinfo"), file);
    EXPECT_EQ(restorePath(trashFolder() / "info/Foo.app.trashinfo"), bundle);
}

TEST_F(QtTrashTest, GivenTheSameNameTwiceWeShouldKeepBothItemsInTheTrash) {
    EXPECT_EQ(trash.moveToTrash(dir.write("one/tool", "first")), std::nullopt);
    EXPECT_EQ(trash.moveToTrash(dir.write("two/tool", "second")), std::nullopt);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(trashFolder() / "files"))
        kept.push_back(contents(entry.path()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

TEST_F(QtTrashTest, GivenNoDataFolderYetWeShouldMakeItRatherThanMoveTheItemElsewhere) {
    ASSERT_FALSE(fs::exists(data));
    const std::string file = dir.write("items/tool", "x");
    EXPECT_EQ(trash.moveToTrash(file), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(trashFolder() / "files/tool"));
    EXPECT_EQ(fs::status(trashFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(QtTrashTest, GivenAFailureWeShouldDescribeItAndLeaveTheItemWhereItWas) {
    dir.write("home/.local/share/Trash", "a file where the Trash should be");
    const std::string file = dir.write("items/tool", "x");
    EXPECT_EQ(trash.moveToTrash(file), "Not a directory");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::current_path() / "files/tool"));

    fs::remove(trashFolder());
    EXPECT_EQ(trash.moveToTrash(dir / "items/missing"), "No such file or directory");
}

// Qt would name "Tool\xff.app" as "Tool\uFFFD.app", the look-alike beside it.
TEST_F(QtTrashTest, GivenANameThatIsNoTextWeShouldMoveExactlyThatItem) {
    const std::string odd = dir.write("items/Tool\xff.app/Contents/x", "odd");
    const std::string alike = dir.write("items/Tool\xef\xbf\xbd.app/Contents/x", "alike");
    const std::string plain = dir.write("items/Tool.app/Contents/x", "plain");
    const std::string oddRoot = dir / "items/Tool\xff.app";

    EXPECT_EQ(trash.moveToTrash(oddRoot), std::nullopt);

    EXPECT_FALSE(fs::exists(oddRoot));
    EXPECT_EQ(contents(alike), "alike");
    EXPECT_EQ(contents(plain), "plain");
    EXPECT_EQ(contents(trashFolder() / "files/Tool\xff.app/Contents/x"), "odd");
    const std::string record = contents(trashFolder() / "info/Tool\xff.app.trashinfo");
    EXPECT_NE(record.find("Path=" + dir.path().string() + "/items/Tool%FF.app\n"),
              std::string::npos)
        << record;
    EXPECT_EQ(trash.moveToTrash(oddRoot), "No such file or directory");
}

// File managers decode the record's path as a URI: each name must come back byte for byte.
TEST_F(QtTrashTest, GivenOddNamesWeShouldRecordEachSoItDecodesToItsOwnPath) {
    for (const std::string name : {"a b.txt", "100%.txt", "%41", "#1 draft?.txt", "caf\xC3\xA9",
                                   "Tool\xff.app", "x+y&z=1"}) {
        const std::string item = dir.write("odd/" + name, name);
        ASSERT_EQ(trash.moveToTrash(item), std::nullopt) << name;
        EXPECT_EQ(restorePath(trashFolder() / ("info/" + name + ".trashinfo")), item) << name;
        EXPECT_EQ(contents(trashFolder() / ("files/" + name)), name);
    }
}

// An item on another volume goes through Qt, which writes the path raw; its record is written
// again. Shown here on a record Qt wrote into the home Trash.
TEST_F(QtTrashTest, GivenARecordQtWroteWeShouldWriteItAgainEncoded) {
    const std::string item = dir.write("odd/50% off #2.txt", "x");
    QFile file(QString::fromStdString(item));
    fs::create_directories(data);
    ASSERT_TRUE(file.moveToTrash());
    const std::string info = (trashFolder() / "info/50% off #2.txt.trashinfo").string();
    const std::string raw = contents(info);
    ASSERT_EQ(test::decodedTrashPath(raw), std::nullopt) << "Qt wrote it raw: " << raw;

    encodeQtRestoreRecord(file.fileName().toStdString(), item);

    EXPECT_EQ(restorePath(info), item);
    const auto date = raw.substr(raw.find("\nDeletionDate="));
    EXPECT_TRUE(contents(info).ends_with(date)) << "the deletion date is Qt's";
}

// A name that would not fit beside its record is shortened, its extension kept.
TEST_F(QtTrashTest, GivenANameTooLongForItsRecordWeShouldShortenIt) {
    const std::string stem(240, 'n');
    const std::string item = dir.write("long/" + stem + ".plist", "x");
    ASSERT_EQ(trash.moveToTrash(item), std::nullopt);
    const std::string shortened = stem.substr(0, 239) + ".plist";
    EXPECT_EQ(contents(trashFolder() / ("files/" + shortened)), "x");
    EXPECT_EQ(restorePath(trashFolder() / ("info/" + shortened + ".trashinfo")), item);
}

}  // namespace
}  // namespace morvane

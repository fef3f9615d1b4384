#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QLabel>

#include "sheets/InspectorList.hpp"
#include "sheets/SheetFixture.hpp"
#include "support/TrashAndWait.hpp"

namespace morvane {
namespace {

TEST(InspectedFiles, GivenHitsInAndBesideTheRootWeShouldListOnlyThoseInsideSortedByPath) {
    const auto hit = [](std::string path, ArchNames archs) {
        return BinaryHit{std::move(path), std::move(archs)};
    };
    const std::vector<BinaryHit> hits = {
        hit("/A/Foo.app/Contents/MacOS/Foo", {"x86_64", "arm64"}),
        hit("/A/Foo.app.old/Contents/MacOS/Foo", {"x86_64"}),
        hit("/A/Foo.app2", {"i386"}),
        hit("/A/Foo.app/Contents/Helpers/b", {"ppc", "i386"}),
        hit("/A/Foo.app/Contents/Helpers/a", {"arm64"}),
        hit("/A/tool", {"x86_64"}),
    };
    EXPECT_EQ(inspectedFiles(hits, "/A/Foo.app"),
              (std::vector<InspectedFile>{{"arm64", "Contents/Helpers/a", false},
                                          {"i386, ppc", "Contents/Helpers/b", true},
                                          {"arm64, x86_64", "Contents/MacOS/Foo", false}}));
    EXPECT_EQ(inspectedFiles(hits, "/A/tool"),
              (std::vector<InspectedFile>{{"x86_64", "/A/tool", true}}))
        << "a group of one file shows its whole path";
    EXPECT_TRUE(inspectedFiles(hits, "/A/Gone.app").empty());
}

TEST(InspectedFiles, GivenACountWeShouldUseTheSingularOnlyForOne) {
    const std::string rest =
        " flagged as Intel/PowerPC-only (shown in red). The rest are universal or arm64, which is "
        "why the app still runs.";
    EXPECT_EQ(inspectorSummary(1, 1), "1 Mach-O binary inside. 1" + rest);
    EXPECT_EQ(inspectorSummary(0, 0), "0 Mach-O binaries inside. 0" + rest);
    EXPECT_EQ(inspectorSummary(5000, 12), "5000 Mach-O binaries inside. 12" + rest);
}

class InspectorSheetTest : public test::SheetFixture {
  protected:
    InspectorSheet& inspect(const std::string& root) {
        view->inspect(groupOf(*view, root));
        EXPECT_NE(presenter->inspector(), nullptr);
        return *presenter->inspector();
    }

    // Pixels of the list's drawing, within `row`'s architecture column, close to the red of
    // legacy-only files.
    static int redPixels(InspectorList& list, int row) {
        const QImage image = list.viewport()->grab().toImage();
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 160; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110) ++count;
            }
        return count;
    }
};

TEST_F(InspectorSheetTest, GivenABundleWeShouldListEveryRecordedFileWithLegacyOnlyOnesInRed) {
    openWindow();
    view->acceptDisclaimer();
    InspectorSheet& sheet = inspect(uni);

    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), window.get());
    EXPECT_EQ(sheet.title().text(), "Uni.app");
    EXPECT_EQ(sheet.summary().text().toStdString(), inspectorSummary(2, 1));
    EXPECT_EQ(sheet.list().files(),
              (std::vector<InspectedFile>{{"x86_64", "Contents/Helpers/tool", true},
                                          {"arm64, x86_64", "Contents/MacOS/Uni", false}}));
    EXPECT_GT(redPixels(sheet.list(), 0), 20);
    EXPECT_EQ(redPixels(sheet.list(), 1), 0);

    sheet.list().selectAll();
    QTest::keyClick(&sheet.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Contents/Helpers/tool\nContents/MacOS/Uni");
}

TEST_F(InspectorSheetTest, GivenHitsRemovedWhileOpenWeShouldListWhatRemains) {
    openWindow();
    InspectorSheet& sheet = inspect(uni);

    ASSERT_EQ(test::trashPathAndWait(view->scanner(), queue, uni + "/Contents/Helpers/tool"),
              std::nullopt);
    EXPECT_EQ(sheet.summary().text().toStdString(), inspectorSummary(1, 0));
    EXPECT_EQ(sheet.list().files(),
              (std::vector<InspectedFile>{{"arm64, x86_64", "Contents/MacOS/Uni", false}}));

    ASSERT_EQ(test::trashPathAndWait(view->scanner(), queue, uni), std::nullopt);
    EXPECT_EQ(sheet.summary().text().toStdString(), inspectorSummary(0, 0));
    EXPECT_TRUE(sheet.list().files().empty());
    EXPECT_EQ(sheet.title().text(), "Uni.app") << "the group as it was when inspected";
}

TEST_F(InspectorSheetTest, GivenReturnRevealOrEscapeWeShouldCloseOrRevealAsAsked) {
    openWindow();
    InspectorSheet& first = inspect(wget);
    EXPECT_EQ(first.summary().text().toStdString(), inspectorSummary(1, 1));
    EXPECT_EQ(first.list().files(), (std::vector<InspectedFile>{{"x86_64", wget, true}}));
    test::SheetFixture::click(first.revealButton());
    EXPECT_EQ(reveal.paths, (std::vector<std::string>{wget}));
    EXPECT_TRUE(first.isVisible());

    press(first, Qt::Key_Return);
    EXPECT_EQ(view->inspectGroup(), std::nullopt);
    EXPECT_EQ(presenter->inspector(), nullptr);
    EXPECT_FALSE(first.isVisible());
    settle();

    InspectorSheet& second = inspect(alpha);
    press(second, Qt::Key_Escape);
    EXPECT_EQ(view->inspectGroup(), std::nullopt);
    EXPECT_EQ(presenter->inspector(), nullptr);
}

}  // namespace
}  // namespace morvane

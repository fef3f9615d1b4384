#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

using Column = ResultsColumn;

class ResultsTableTest : public WindowFixture {
  protected:
    static RowCells cellsOf(MainWindow& window, const std::string& root) {
        const int row = window.table().resultsModel().rowOf(root);
        EXPECT_GE(row, 0) << root;
        return window.table().resultsModel().cellsAt(row);
    }

    static void selectRows(MainWindow& window, const std::vector<std::string>& roots) {
        QItemSelection rows;
        for (const auto& root : roots) {
            const QModelIndex first = indexOf(window, root, Column::reveal);
            rows.select(first, first.siblingAtColumn(9));
        }
        window.table().selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    }

    static std::set<std::string> tableSelection(MainWindow& window) {
        std::set<std::string> roots;
        for (const QModelIndex& index : window.table().selectionModel()->selectedRows())
            roots.insert(window.table().resultsModel().groupAt(index.row())->root);
        return roots;
    }

    static std::vector<std::string> menuItems(const QMenu& menu) {
        std::vector<std::string> items;
        for (const QAction* action : menu.actions())
            items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return items;
    }

    static QAction* removalItem(const QMenu& menu) { return menu.actions().back(); }

    static QPoint pointOf(MainWindow& window, const std::string& root) {
        return window.table().visualRect(indexOf(window, root, Column::category)).center();
    }
};

TEST_F(ResultsTableTest, GivenRowsInEveryStateWeShouldShowTheirCells) {
    auto window = makeWindow();
    window->view().scanner().setIntelOnly(false);
    ASSERT_TRUE(settle(*window));
    window->view().markUpdated(wget);

    const RowCells unknown = cellsOf(*window, alpha);
    EXPECT_EQ(unknown.vendor, (CellText{"…", CellStyle::secondary, ""}));
    EXPECT_EQ(unknown.count, (CellText{"1", CellStyle::red, ""}));
    EXPECT_EQ(unknown.category, (CellText{"App", CellStyle::primary, ""}));
    EXPECT_EQ(unknown.item, (CellText{"Alpha.app", CellStyle::primary, ""}));
    EXPECT_EQ(unknown.created.text, "—");
    EXPECT_EQ(unknown.protectedMarker.text, "—");
    EXPECT_EQ(unknown.path, (CellText{alpha, CellStyle::secondary, alpha}));
    EXPECT_EQ(unknown.cpu.style, CellStyle::secondary);
    EXPECT_EQ(unknown.reinstall, ReinstallControl::none);

    const RowCells apple = cellsOf(*window, beta);
    EXPECT_EQ(apple.vendor, (CellText{"Software Signing", CellStyle::tertiary, ""}));
    EXPECT_EQ(apple.count.style, CellStyle::tertiary);
    EXPECT_EQ(apple.category.style, CellStyle::tertiary);
    EXPECT_EQ(apple.item.style, CellStyle::tertiary);
    EXPECT_EQ(apple.created.style, CellStyle::tertiary);
    EXPECT_EQ(apple.fixBadge, (CellText{"Apple", CellStyle::fixColor, ""}));

    const RowCells powerPc = cellsOf(*window, ppc);
    EXPECT_EQ(powerPc.cpu.text, "ppc");
    EXPECT_EQ(powerPc.cpu.style, CellStyle::purple);
    EXPECT_NE(powerPc.cpu.tooltip.find("PowerPC"), std::string::npos);

    EXPECT_EQ(cellsOf(*window, blank).cpu.text, "—");
    EXPECT_EQ(cellsOf(*window, dated).created.text, "2021-03-04");
    EXPECT_EQ(cellsOf(*window, kext).protectedMarker.text, "SIP");
    EXPECT_NE(cellsOf(*window, uni).fixBadge.tooltip.find("arm64 build"), std::string::npos);

    const RowCells updated = cellsOf(*window, wget);
    EXPECT_EQ(updated.count, (CellText{"arm64 ✓", CellStyle::green, ""}));
    EXPECT_EQ(updated.reinstall, ReinstallControl::done);
    EXPECT_EQ(updated.reinstallTooltip, "Updated to arm64 this session");
    const RowCells noFormula = cellsOf(*window, loose);
    EXPECT_EQ(noFormula.fixBadge.text, "brew");
    EXPECT_EQ(noFormula.reinstall, ReinstallControl::none);
}

TEST_F(ResultsTableTest, GivenAHomebrewRowWithAFormulaWeShouldOfferTheReinstallButton) {
    auto window = makeWindow();
    const RowCells cells = cellsOf(*window, wget);
    EXPECT_EQ(cells.reinstall, ReinstallControl::button);
    EXPECT_EQ(cells.reinstallTooltip, "Reinstall the arm64 build via Homebrew");
    clickButton(*window, indexOf(*window, wget, Column::fix));
    ASSERT_TRUE(window->view().updateTarget());
    EXPECT_EQ(window->view().updateTarget()->root, wget);
}

TEST_F(ResultsTableTest, GivenTheCellButtonsWeShouldRevealInspectAndCopyTheirRow) {
    auto window = makeWindow();
    clickButton(*window, indexOf(*window, alpha, Column::reveal));
    EXPECT_EQ(reveal.paths, std::vector<std::string>{alpha});
    clickButton(*window, indexOf(*window, kext, Column::components));
    ASSERT_TRUE(window->view().inspectGroup());
    EXPECT_EQ(window->view().inspectGroup()->root, kext);

    clickButton(*window, indexOf(*window, alpha, Column::path));
    EXPECT_EQ(clipboard.texts, std::vector<std::string>{alpha});
    EXPECT_TRUE(cellsOf(*window, alpha).copied);
    clickButton(*window, indexOf(*window, wget, Column::path));
    EXPECT_FALSE(cellsOf(*window, alpha).copied);
    EXPECT_TRUE(cellsOf(*window, wget).copied);
}

TEST_F(ResultsTableTest, GivenARevealThatShowsNothingWeShouldSayWhyInTheAlert) {
    const struct {
        RevealFailure failure;
        const char* text;
    } cases[] = {
        {RevealFailure::noFileManager, "Cannot show “Alpha.app”: no file manager is available."},
        {RevealFailure::missing, "“Alpha.app” is no longer there."},
        {RevealFailure::tooDeep, "“Alpha.app” is nested too deep to be shown."},
    };
    auto window = makeWindow();
    for (const auto& c : cases) {
        reveal.failure = c.failure;
        clickButton(*window, indexOf(*window, alpha, Column::reveal));
        ASSERT_NE(window->alertBox(), nullptr) << c.text;
        EXPECT_EQ(window->alertBox()->text().toStdString(), c.text);
        window->view().dismissAlert();
    }
}

TEST_F(ResultsTableTest, GivenHeaderClicksWeShouldSortAsTheTableControlDoes) {
    auto window = makeWindow();
    widen(*window);
    QHeaderView& header = *window->table().horizontalHeader();
    const auto click = [&](Column column) {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(static_cast<int>(column)) + 5,
                                 header.height() / 2));
    };
    const auto key = [](SortColumn column, SortDirection direction) {
        return SortKey{column, direction};
    };
    constexpr auto up = SortDirection::ascending;
    constexpr auto down = SortDirection::descending;

    for (int section = 0; section < 10; ++section)
        EXPECT_EQ(
            window->table().model()->headerData(section, Qt::Horizontal).toString().toStdString(),
            resultsColumns[section].header);
    struct Step {
        Column clicked;
        SortOrder expected;
    };
    const std::vector<Step> steps = {
        {Column::category, {key(SortColumn::categoryLabel, down)}},
        {Column::cpu, {key(SortColumn::cpuSummary, up), key(SortColumn::categoryLabel, down)}},
        {Column::cpu, {key(SortColumn::cpuSummary, down), key(SortColumn::categoryLabel, down)}},
        {Column::vendor, {key(SortColumn::cpuSummary, down), key(SortColumn::categoryLabel, down)}},
        {Column::protection,
         {key(SortColumn::cpuSummary, down), key(SortColumn::categoryLabel, down)}},
        {Column::item,
         {key(SortColumn::name, up), key(SortColumn::cpuSummary, down),
          key(SortColumn::categoryLabel, down)}},
        {Column::category,
         {key(SortColumn::categoryLabel, up), key(SortColumn::name, up),
          key(SortColumn::cpuSummary, down)}},
        {Column::components,
         {key(SortColumn::legacyCount, up), key(SortColumn::categoryLabel, up),
          key(SortColumn::name, up), key(SortColumn::cpuSummary, down)}},
    };
    for (const auto& step : steps) {
        click(step.clicked);
        EXPECT_EQ(window->view().sortOrder(), step.expected)
            << "after " << resultsColumns[static_cast<int>(step.clicked)].header;
        EXPECT_EQ(shownRoots(*window), roots(window->view().visibleRows()));
    }
    EXPECT_EQ(header.sortIndicatorSection(), static_cast<int>(Column::components));
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ResultsTableTest, GivenASelectionWeShouldKeepItAcrossPublicationsAndPruneAppleRows) {
    auto window = makeWindow();
    selectRows(*window, {alpha, beta, wget});
    EXPECT_EQ(window->view().selection(), (std::set<std::string>{alpha, wget}));
    EXPECT_EQ(tableSelection(*window), (std::set<std::string>{alpha, wget}));

    window->view().scanner().setIntelOnly(false);  // a new publication of the groups
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(tableSelection(*window), (std::set<std::string>{alpha, wget}));
    window->view().setSortOrder({SortKey{SortColumn::root, SortDirection::descending}});
    EXPECT_EQ(tableSelection(*window), (std::set<std::string>{alpha, wget}));

    // A filter hides a selected row; the window keeps it selected.
    window->view().setCategoryFilter(Category::application);
    EXPECT_EQ(window->view().selection(), (std::set<std::string>{alpha, wget}));
    EXPECT_EQ(tableSelection(*window), std::set<std::string>{alpha});
}

TEST_F(ResultsTableTest, GivenARightClickWeShouldBuildTheMenuForTheClickedRow) {
    auto window = makeWindow();
    ResultsTable& table = window->table();

    auto menu = table.contextMenuAt(pointOf(*window, alpha));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuItems(*menu),
              (std::vector<std::string>{"Inspect Binaries…", "Reveal in Finder", "Copy Path", "-",
                                        "Move Bundle to Trash…"}));
    EXPECT_TRUE(removalItem(*menu)->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(reveal.paths, std::vector<std::string>{alpha});
    menu->actions()[2]->trigger();
    EXPECT_EQ(clipboard.texts, std::vector<std::string>{alpha});
    EXPECT_EQ(window->view().copiedPath(), std::nullopt);
    menu->actions()[0]->trigger();
    EXPECT_EQ(window->view().inspectGroup()->root, alpha);

    auto tool = table.contextMenuAt(pointOf(*window, loose));
    EXPECT_EQ(removalItem(*tool)->text(), "Move to Trash…");
    for (const auto& root : {beta, uni, kext}) {
        auto undeletable = table.contextMenuAt(pointOf(*window, root));
        ASSERT_TRUE(undeletable) << root;
        EXPECT_FALSE(removalItem(*undeletable)->isEnabled()) << root;
    }
    EXPECT_EQ(table.contextMenuAt(QPoint(5, table.viewport()->height() - 2)), nullptr);

    // A click on one row of several selected acts for that row, not the selection's first, and
    // its removal keeps only it.
    selectRows(*window, {wget, alpha, loose});
    ASSERT_NE(*window->view().selection().begin(), loose);
    auto shared = table.contextMenuAt(pointOf(*window, loose));
    EXPECT_EQ(removalItem(*shared)->text(), "Move to Trash…");
    shared->actions()[0]->trigger();
    EXPECT_EQ(window->view().inspectGroup()->root, loose);
    removalItem(*shared)->trigger();
    EXPECT_EQ(window->view().selection(), std::set<std::string>{loose});
    EXPECT_TRUE(window->view().showDeleteConfirm());
}

TEST_F(ResultsTableTest, GivenSeveralPublicationsInOneTurnWeShouldRefreshTheTableOnce) {
    auto window = makeWindow();
    QSignalSpy resets(&window->table().resultsModel(), &QAbstractItemModel::modelReset);
    window->view().scanner().setIntelOnly(false);
    window->view().scanner().setIntelOnly(true);
    window->view().scanner().setIntelOnly(false);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shownRoots(*window), roots(window->view().visibleRows()));
}

// More new rows than get their sort keys at once: the table shows the rows it has keys for, in
// order, and the others join when the worker is done; the selection holds throughout.
TEST_F(ResultsTableTest, GivenManyNewRowsWeShouldShowThemInOrderOnceTheirKeysAreMade) {
    constexpr std::size_t intelTools = RowKeys::defaultInlineRows + 50;
    constexpr std::size_t universalTools = RowKeys::defaultInlineRows + 50;
    ScanFile file = *decodeScanFile(contentOf(cacheFile));
    for (std::size_t i = 0; i < intelTools + universalTools; ++i) {
        const bool universal = i >= intelTools;
        file.hits.push_back(hit(dir / ("usr/local/bin/tool " + std::to_string(i)),
                                universal ? ArchNames{"arm64", "x86_64"} : ArchNames{"x86_64"}));
    }
    dir.write(relative(cacheFile), encodeScanFile(file));
    const std::string tool = dir / "usr/local/bin/tool 7";
    const std::string universal = dir / ("usr/local/bin/tool " + std::to_string(intelTools + 3));

    auto window = makeWindow();
    EXPECT_TRUE(window->table().resultsModel().waitingForKeys());  // delivered by the event loop
    window->view().setSortOrder({SortKey{SortColumn::name, SortDirection::descending}});
    window->view().setSelection({alpha, tool, universal});
    const auto inOrder = [&] {
        const auto shown = shownRoots(*window);
        const auto visible = roots(window->view().visibleRows());
        return std::includes(visible.begin(), visible.end(), shown.begin(), shown.end(),
                             [&](const std::string& a, const std::string& b) {
                                 return std::find(visible.begin(), visible.end(), a) <
                                        std::find(visible.begin(), visible.end(), b);
                             });
    };
    EXPECT_TRUE(inOrder());
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(shownRoots(*window), roots(window->view().visibleRows()));
    EXPECT_EQ(tableSelection(*window), (std::set<std::string>{alpha, tool}));

    window->view().scanner().setIntelOnly(false);  // the universal tools arrive
    QCoreApplication::processEvents();
    EXPECT_TRUE(inOrder());
    EXPECT_TRUE(tableSelection(*window).contains(tool));
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(shownRoots(*window), roots(window->view().visibleRows()));
    EXPECT_EQ(shownRoots(*window).size(), window->view().scanner().groups().size());
    EXPECT_EQ(tableSelection(*window), (std::set<std::string>{alpha, tool, universal}));
}

TEST_F(ResultsTableTest, GivenTheDeleteKeyWeShouldAskOnlyForDeletableRows) {
    auto window = makeWindow();
    window->table().setFocus();
    selectRows(*window, {uni, kext});
    QTest::keyClick(&window->table(), Qt::Key_Delete);
    EXPECT_FALSE(window->view().showDeleteConfirm());
    selectRows(*window, {uni, alpha});
    QTest::keyClick(&window->table(), Qt::Key_Delete);
    EXPECT_TRUE(window->view().showDeleteConfirm());
}

TEST_F(ResultsTableTest, GivenATextSizeWeShouldScaleTheColumnsAndKeepTheItemWithinItsLimits) {
    auto window = makeWindow();
    widen(*window);
    QHeaderView& header = *window->table().horizontalHeader();
    EXPECT_EQ(header.sectionSize(0), 36);   // 34 × 1.06
    EXPECT_EQ(header.sectionSize(2), 170);  // 160 × 1.06
    EXPECT_EQ(header.sectionSize(8), 233);  // 220 × 1.06
    window->view().setFontDelta(8);
    EXPECT_EQ(header.sectionSize(0), 58);   // 34 × 21 / 13 × 1.06
    EXPECT_EQ(header.sectionSize(6), 185);  // 108 × 21 / 13 × 1.06
    header.resizeSection(8, 1000);
    EXPECT_EQ(header.sectionSize(8), 582);  // 340 × 21 / 13 × 1.06
    header.resizeSection(8, 10);
    EXPECT_EQ(header.sectionSize(8), 257);  // 150 × 21 / 13 × 1.06
    window->view().setFontDelta(0);
    EXPECT_EQ(header.sectionSize(8), 257);  // the dragged width stays within the new limits
    header.resizeSection(8, 1000);
    EXPECT_EQ(header.sectionSize(8), 360);  // 340 × 1.06
}

// The give-way order on a narrowing table at the small text size: 1221 pixels hold every column at
// its width and the path at its minimum; below that the vendor and CPU narrow (1104), then the
// protected (1030) and the created (928) columns go, then the item shrinks to its minimum (854).
TEST(FittedColumnWidths, GivenLessRoomWeShouldGiveWayInOrderAndScrollOnlyWhenNothingIsLeft) {
    const auto base = [](ResultsColumn column) {
        return columnWidth(resultsColumns[static_cast<int>(column)].baseWidth, 0);
    };
    const int ideal = base(ResultsColumn::item);
    const struct {
        int available;
        bool dragged;
        bool narrowed, protectedHidden, createdHidden, itemShrunk, scrolls;
    } cases[] = {
        {1300, false, false, false, false, false, false},
        {1221, false, false, false, false, false, false},
        {1150, false, true, false, false, false, false},
        {1050, false, true, true, false, false, false},
        {950, false, true, true, true, false, false},
        {865, false, true, true, true, true, false},
        {865, true, true, true, true, false, true},  // a dragged item stays as dragged
        {800, false, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.available) + (c.dragged ? " dragged" : ""));
        const ColumnWidths widths = fittedColumnWidths(c.available, 0, ideal, c.dragged);
        const auto width = [&](ResultsColumn column) {
            return widths[static_cast<std::size_t>(column)];
        };
        EXPECT_EQ(width(ResultsColumn::vendor) < base(ResultsColumn::vendor), c.narrowed);
        EXPECT_EQ(width(ResultsColumn::cpu) < base(ResultsColumn::cpu), c.narrowed);
        EXPECT_EQ(width(ResultsColumn::protection) == 0, c.protectedHidden);
        EXPECT_EQ(width(ResultsColumn::created) == 0, c.createdHidden);
        EXPECT_EQ(width(ResultsColumn::item),
                  c.itemShrunk ? columnWidth(itemMinimumWidth, 0) : ideal);
        for (const auto column : {ResultsColumn::reveal, ResultsColumn::category,
                                  ResultsColumn::components, ResultsColumn::fix})
            EXPECT_EQ(width(column), base(column));
        EXPECT_GE(width(ResultsColumn::path), columnWidth(pathMinimumWidth, 0));
        int total = 0;
        for (const int w : widths) total += w;
        EXPECT_EQ(total > c.available, c.scrolls);
        if (!c.scrolls) {
            EXPECT_EQ(total, c.available);
        }
    }
}

TEST_F(ResultsTableTest, GivenTheMinimumWidthOrLargeTextWeShouldKeepItemAndPathOnScreen) {
    const struct {
        int windowWidth;
        int fontDelta;
    } cases[] = {{MainWindow::minimumContentWidth, 0}, {1440, 8}};
    auto window = makeWindow();
    ResultsTable& table = window->table();
    QHeaderView& header = *table.horizontalHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowWidth) + " at +" + std::to_string(c.fontDelta));
        window->resize(c.windowWidth, window->height());
        window->view().setFontDelta(c.fontDelta);
        QApplication::processEvents();
        for (const auto column : {ResultsColumn::item, ResultsColumn::path}) {
            const int section = static_cast<int>(column);
            EXPECT_FALSE(header.isSectionHidden(section));
            EXPECT_GE(header.sectionViewportPosition(section), 0);
            EXPECT_LE(header.sectionViewportPosition(section) + header.sectionSize(section),
                      table.viewport()->width());
        }
        EXPECT_GE(header.sectionSize(static_cast<int>(ResultsColumn::path)),
                  columnWidth(pathMinimumWidth, c.fontDelta));
        EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << "no horizontal scrolling";
    }
}

TEST_F(ResultsTableTest, GivenASignerTooLongForItsCellWeShouldShowItWholeInTheTooltip) {
    auto window = makeWindow();
    ResultsTable& table = window->table();
    const QModelIndex vendor = indexOf(*window, beta, Column::vendor);
    const auto tooltip = [&] {
        const QRect cell = table.visualRect(vendor);
        return table.resultsDelegate().tooltipAt(cell.center(), cell, Column::vendor,
                                                 table.resultsModel().cellsAt(vendor.row()));
    };
    widen(*window);
    EXPECT_EQ(tooltip(), QString()) << "room for all of it";
    table.horizontalHeader()->resizeSection(vendor.column(), 30);
    EXPECT_EQ(tooltip(), "Software Signing");
}

}  // namespace
}  // namespace morvane::test

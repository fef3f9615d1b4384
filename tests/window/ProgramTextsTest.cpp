#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <set>
#include <utility>

#include "app/AppMenus.hpp"
#include "platform/FeedlessUpdater.hpp"
#include "sheets/LeftoverList.hpp"
#include "widgets/ElidedLabel.hpp"
#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

// A text as the program shows it, with the font it is drawn in and where it was found.
struct ShownText {
    QString text;
    QFont font;
    std::string where;
};

QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Whether a font Qt falls back to from `font` has a glyph for the character: one without is drawn
// as a box.
bool drawable(char32_t character, const QFont& font) {
    QTextLayout layout(QString::fromUcs4(&character, 1), font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

class ProgramTextsTest : public WindowFixture {
  protected:
    std::vector<ShownText> texts;

    void add(const QString& text, const QFont& font, const std::string& where) {
        if (!text.isEmpty()) texts.push_back({plainText(text), font, where});
    }

    void addActions(const QList<QAction*>& actions, const QFont& font, const std::string& where) {
        for (const QAction* action : actions) {
            add(action->text(), font, where);
            if (action->menu())
                addActions(action->menu()->actions(), action->menu()->font(), where);
        }
    }

    void addModel(const QAbstractItemModel& model, const QFont& font, const std::string& where) {
        for (int column = 0; column < model.columnCount(); ++column)
            add(model.headerData(column, Qt::Horizontal).toString(), font, where + " header");
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                add(index.data(Qt::DisplayRole).toString(), font, where);
                add(index.data(Qt::ToolTipRole).toString(), QToolTip::font(), where + " tooltip");
            }
    }

    // Every text the widget and its children show: labels, buttons, pop-up items, menus, lists,
    // logs and tooltips.
    void addWidgets(QWidget& top) {
        QList<QWidget*> widgets = top.findChildren<QWidget*>();
        widgets.prepend(&top);
        for (QWidget* widget : widgets) {
            const std::string where = widget->metaObject()->className();
            add(widget->windowTitle(), widget->font(), where + " title");
            add(widget->toolTip(), QToolTip::font(), where + " tooltip");
            if (auto* label = qobject_cast<QLabel*>(widget))
                add(label->text(), label->font(), where);
            if (auto* label = qobject_cast<ElidedLabel*>(widget))
                add(label->text(), label->font(), where);
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                add(button->text(), button->font(), where);
            if (auto* menu = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < menu->count(); ++i) add(menu->itemText(i), menu->font(), where);
            if (auto* log = qobject_cast<QPlainTextEdit*>(widget))
                add(log->toPlainText(), log->font(), where);
            if (auto* list = qobject_cast<QAbstractItemView*>(widget))
                if (list->model()) addModel(*list->model(), list->font(), where);
            addActions(widget->actions(), widget->font(), where + " action");
        }
    }

    void addRowCells(MainWindow& window) {
        const QFont cells = window.table().font();
        for (const BundleGroup& group : window.view().scanner().groups()) {
            const RowCells row = rowCells(group, window.view().scanner().signatures(),
                                          window.view().updatedIDs(), std::nullopt);
            for (const CellText* text :
                 {&row.category, &row.cpu, &row.count, &row.created, &row.vendor, &row.fixBadge,
                  &row.protectedMarker, &row.item, &row.path}) {
                add(QString::fromStdString(text->text), cells, "cell");
                add(QString::fromStdString(text->tooltip), QToolTip::font(), "cell tooltip");
            }
            add(QString::fromStdString(row.componentsTooltip), QToolTip::font(), "cell tooltip");
            add(QString::fromStdString(row.reinstallTooltip), QToolTip::font(), "cell tooltip");
        }
        for (const char* tooltip : {revealTooltip, inspectTooltip, copyTooltip})
            add(QString::fromUtf8(tooltip), QToolTip::font(), "cell button tooltip");
    }
};

TEST_F(ProgramTextsTest, GivenEveryTextOfTheWindowItsMenusAndSheetsEachCharacterShouldBeDrawn) {
    auto window = makeWindow();
    ContentView& view = window->view();
    FeedlessUpdater updater(preferences);
    installMenus(*window->menuBar(), *window,
                 MenuTargets{notifications, updater, [] {}, [] {},
                             [&window](QMenu& edit) { window->editActions().fill(edit); }});
    view.markUpdated(wget);  // the updated row's texts too
    addWidgets(*window);
    addRowCells(*window);
    addActions(
        window->table()
            .contextMenuAt(
                window->table().visualRect(indexOf(*window, alpha, ResultsColumn::item)).center())
            ->actions(),
        window->font(), "context menu");
    for (const auto& badge : LeftoverList::badges({"/a", true, true, true, {}}))
        add(badge.text, window->font(), "leftover badge");
    for (const RevealFailure failure :
         {RevealFailure::missing, RevealFailure::noFileManager, RevealFailure::tooDeep})
        add(QString::fromStdString(revealFailureText(alpha, failure)), window->font(), "alert");

    // Each sheet in turn, over the window.
    const std::vector<std::function<void()>> openings = {
        [&] { view.windowShown(); },
        [&] { notifications.post(showAboutNotification); },
        [&] { notifications.post(showHelpNotification); },
        [&] { view.inspect(groupOf(view, uni)); },
        [&] { view.reinstall(groupOf(view, wget)); },
        [&] {
            view.setSelection({alpha});
            view.removeSelected();
            while (view.searchingLeftovers()) queue.runNextWhenPosted();
        },
    };
    preferences.setBool(acceptedDisclaimerKey, false);
    for (const auto& open : openings) {
        const auto before = window->findChildren<QDialog*>();
        open();
        for (QDialog* sheet : window->findChildren<QDialog*>())
            if (!before.contains(sheet)) addWidgets(*sheet);
    }

    ASSERT_FALSE(texts.empty());
    std::set<std::pair<QString, char32_t>> checked;
    for (const ShownText& shown : texts)
        for (const char32_t character : shown.text.toUcs4()) {
            if (QChar::isSpace(character) || QChar::category(character) == QChar::Other_Control)
                continue;
            if (!checked.insert({shown.font.key(), character}).second) continue;
            EXPECT_TRUE(drawable(character, shown.font))
                << shown.where << ": U+" << std::hex << static_cast<unsigned>(character) << " in "
                << shown.text.toStdString() << " (font " << shown.font.family().toStdString()
                << ")";
        }
}

}  // namespace
}  // namespace morvane::test

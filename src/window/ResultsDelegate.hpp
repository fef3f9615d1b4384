#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "view/RowCells.hpp"
#include "window/ResultsColumns.hpp"
#include "window/TextLayoutCache.hpp"

namespace morvane {

class ResultsModel;
struct BundleGroup;

// The buttons inside the cells.
enum class CellButton { reveal, inspect, reinstall, copy };

// Draws every cell of the results table from its RowCells and turns clicks on the drawn buttons
// into requests; the tooltips follow the part of the cell under the pointer.
class ResultsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using Pressed = std::function<void(CellButton, const BundleGroup&)>;

    ResultsDelegate(const ResultsModel& model, Pressed pressed, QObject* parent = nullptr);

    // The list text size: 13 plus the window's size choice.
    void setFontDelta(int fontDelta);
    [[nodiscard]] int rowHeight() const;

    // Where a column's button is drawn in a cell at `cell`; empty where the row has none.
    [[nodiscard]] QRect buttonRect(const QRect& cell, ResultsColumn column,
                                   const RowCells& cells) const;
    // The button of the column, when the row has one there.
    [[nodiscard]] static std::optional<CellButton> buttonOf(ResultsColumn column,
                                                            const RowCells& cells);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip at `point` of a cell drawn at `cell`; empty where there is none.
    [[nodiscard]] QString tooltipAt(const QPoint& point, const QRect& cell, ResultsColumn column,
                                    const RowCells& cells) const;

  private:
    [[nodiscard]] int iconSize() const;
    [[nodiscard]] int largeIconSize() const;
    [[nodiscard]] int badgeWidth(const CellText& badge) const;
    static void paintText(QPainter& painter, TextLayoutCache& texts, const QRect& area,
                          const CellText& text, const QStyleOptionViewItem& option,
                          Qt::TextElideMode elide);
    void paintBadge(QPainter& painter, const QRect& area, const CellText& text,
                    const QStyleOptionViewItem& option, const BundleGroup& group) const;

    // The symbol drawn for the table, made once per name, tint, size and pixel ratio: drawing it
    // from its outline for every cell of every repaint would cost more than the rest of the cell.
    [[nodiscard]] const QPixmap& symbol(std::string_view name, const QColor& tint, int size,
                                        qreal ratio) const;

    const ResultsModel& model_;
    Pressed pressed_;
    int fontDelta_ = 0;
    // The texts of the cells in the list font, in it with even digits, and in the badge's font.
    mutable TextLayoutCache listTexts_;
    mutable TextLayoutCache digitTexts_;
    mutable TextLayoutCache badgeTexts_;
    mutable std::map<std::tuple<std::string, QRgb, int, qreal>, QPixmap> symbols_;
};

}  // namespace morvane

#include "window/ResultsDelegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "widgets/Symbols.hpp"
#include "widgets/Theme.hpp"
#include "window/ResultsModel.hpp"

namespace morvane {

namespace {

// Layout in points (device-independent pixels).
constexpr int cellInset = 6;          // left and right of every cell's content
constexpr int verticalPadding = 4;    // above and below the text
constexpr int componentsSpacing = 6;  // inspect button to count
constexpr int fixSpacing = 5;         // badge to reinstall control
constexpr int pathSpacing = 6;        // copy button to path
constexpr int badgePadding = 6;       // left and right of the badge text
constexpr int iconGrowth = 3;         // a symbol is this much taller than the text size
constexpr int largeIconGrowth = 7;    // at the large image scale
constexpr double badgeFillOpacity = 0.16;
constexpr double selectedSecondaryOpacity = 0.8;

QString qText(const std::string& text) { return QString::fromStdString(text); }

int listPixelSize(int fontDelta) { return std::max(1, theme::baseFontSize + fontDelta); }

QColor styleColor(CellStyle style, const QStyleOptionViewItem& option, Fix fix) {
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // On the selection's highlight every text takes the highlighted text colour, as a selected
    // row does on the Mac: a red or purple text on blue would be hard to read.
    if (selected && style != CellStyle::secondary && style != CellStyle::tertiary)
        return palette.color(QPalette::HighlightedText);
    switch (style) {
        case CellStyle::primary:
            return theme::primaryText(palette);
        case CellStyle::secondary:
        case CellStyle::tertiary: {
            if (!selected)
                return style == CellStyle::secondary ? theme::secondaryText(palette)
                                                     : theme::tertiaryText(palette);
            QColor color = palette.color(QPalette::HighlightedText);
            color.setAlphaF(static_cast<float>(selectedSecondaryOpacity));
            return color;
        }
        case CellStyle::red:
            return theme::systemColor(theme::SystemColor::red, palette);
        case CellStyle::green:
            return theme::systemColor(theme::SystemColor::green, palette);
        case CellStyle::purple:
            return theme::systemColor(theme::SystemColor::purple, palette);
        case CellStyle::fixColor:
            return theme::fixColor(fix, palette);
    }
    return theme::primaryText(palette);
}

const CellText* plainText(ResultsColumn column, const RowCells& cells) {
    switch (column) {
        case ResultsColumn::category:
            return &cells.category;
        case ResultsColumn::cpu:
            return &cells.cpu;
        case ResultsColumn::created:
            return &cells.created;
        case ResultsColumn::vendor:
            return &cells.vendor;
        case ResultsColumn::protection:
            return &cells.protectedMarker;
        case ResultsColumn::item:
            return &cells.item;
        default:
            return nullptr;
    }
}

bool usesDigits(ResultsColumn column) {
    return column == ResultsColumn::created || column == ResultsColumn::components;
}

// The dimmed buttons' colour: on a selected row the highlighted text's, as dimmed grey on the
// selection's blue all but disappears.
QColor buttonTint(const QStyleOptionViewItem& option) {
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    return theme::secondaryText(option.palette);
}

QRect squareAt(int left, const QRect& cell, int size) {
    return {left, cell.top() + (cell.height() - size) / 2, size, size};
}

QFont badgeFont(int fontDelta) { return theme::listFont(listPixelSize(fontDelta), QFont::Medium); }

}  // namespace

ResultsDelegate::ResultsDelegate(const ResultsModel& model, Pressed pressed, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      pressed_(std::move(pressed)),
      listTexts_(theme::listFont(listPixelSize(fontDelta_))),
      digitTexts_(theme::monospacedDigitsFont(listPixelSize(fontDelta_))),
      badgeTexts_(badgeFont(fontDelta_)) {}

void ResultsDelegate::setFontDelta(int fontDelta) {
    fontDelta_ = fontDelta;
    listTexts_ = TextLayoutCache(theme::listFont(listPixelSize(fontDelta)));
    digitTexts_ = TextLayoutCache(theme::monospacedDigitsFont(listPixelSize(fontDelta)));
    badgeTexts_ = TextLayoutCache(badgeFont(fontDelta));
}

int ResultsDelegate::badgeWidth(const CellText& badge) const {
    return badgeTexts_.advance(badge.text) + 2 * badgePadding;
}

int ResultsDelegate::iconSize() const { return listPixelSize(fontDelta_) + iconGrowth; }

int ResultsDelegate::largeIconSize() const { return listPixelSize(fontDelta_) + largeIconGrowth; }

int ResultsDelegate::rowHeight() const {
    const QFontMetrics metrics(listTexts_.font());
    return std::max(metrics.height() + 2 * verticalPadding, largeIconSize() + verticalPadding);
}

std::optional<CellButton> ResultsDelegate::buttonOf(ResultsColumn column, const RowCells& cells) {
    switch (column) {
        case ResultsColumn::reveal:
            return CellButton::reveal;
        case ResultsColumn::components:
            return CellButton::inspect;
        case ResultsColumn::path:
            return CellButton::copy;
        case ResultsColumn::fix:
            if (cells.reinstall == ReinstallControl::button) return CellButton::reinstall;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

QRect ResultsDelegate::buttonRect(const QRect& cell, ResultsColumn column,
                                  const RowCells& cells) const {
    const int left = cell.left() + cellInset;
    switch (column) {
        case ResultsColumn::reveal:
            return squareAt(cell.left() + (cell.width() - iconSize()) / 2, cell, iconSize());
        case ResultsColumn::components:
            return squareAt(left, cell, largeIconSize());
        case ResultsColumn::path:
            return squareAt(left, cell, iconSize());
        case ResultsColumn::fix:
            if (cells.reinstall == ReinstallControl::none) return {};
            return squareAt(left + badgeWidth(cells.fixBadge) + fixSpacing, cell, iconSize());
        default:
            return {};
    }
}

const QPixmap& ResultsDelegate::symbol(std::string_view name, const QColor& tint, int size,
                                       qreal ratio) const {
    auto key = std::make_tuple(std::string(name), tint.rgba(), size, ratio);
    auto found = symbols_.find(key);
    if (found == symbols_.end())
        found = symbols_.emplace(std::move(key), symbolPixmap(name, tint, size, ratio)).first;
    return found->second;
}

void ResultsDelegate::paintText(QPainter& painter, TextLayoutCache& texts, const QRect& area,
                                const CellText& text, const QStyleOptionViewItem& option,
                                Qt::TextElideMode elide) {
    painter.setPen(styleColor(text.style, option, Fix::manual));
    texts.draw(painter, area, text.text, Qt::AlignLeft | Qt::AlignVCenter, elide);
}

void ResultsDelegate::paintBadge(QPainter& painter, const QRect& area, const CellText& text,
                                 const QStyleOptionViewItem& option,
                                 const BundleGroup& group) const {
    const QColor color = styleColor(CellStyle::fixColor, option, group.fix);
    const QFontMetrics metrics(badgeTexts_.font());
    const int width = std::min(badgeWidth(text), area.width());
    const int height = metrics.height() + 2;
    const QRectF badge(area.left(), area.top() + (area.height() - height) / 2.0, width, height);
    QColor fill = color;
    fill.setAlphaF(static_cast<float>(badgeFillOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
    painter.setPen(color);
    badgeTexts_.draw(painter, badge, text.text, Qt::AlignCenter);
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const BundleGroup* group = model_.groupAt(index.row());
    if (!group || index.column() >= static_cast<int>(resultsColumns.size())) return;
    // Only the item's panel (selection, background): the cell draws its own content, and the
    // whole item with nothing in it would lay out its text, icon and check box for every cell.
    // Rows are selected whole, so there is no focus frame around one cell either.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const RowCells& cells = model_.cellsAt(index.row());
    const ResultsColumn column = resultsColumns[index.column()].column;
    const QRect cell = option.rect;
    const QRect content = cell.adjusted(cellInset, 0, -cellInset, 0);
    const QPalette& palette = option.palette;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const auto drawSymbol = [&](std::string_view name, const QColor& tint, const QRect& rect) {
        painter->drawPixmap(rect, symbol(name, tint, rect.width(), ratio));
    };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    TextLayoutCache& texts = usesDigits(column) ? digitTexts_ : listTexts_;
    if (const CellText* text = plainText(column, cells)) {
        paintText(*painter, texts, content, *text, option, Qt::ElideRight);
    } else if (column == ResultsColumn::reveal) {
        drawSymbol("magnifyingglass.circle", buttonTint(option), buttonRect(cell, column, cells));
    } else if (column == ResultsColumn::components) {
        const QRect icon = buttonRect(cell, column, cells);
        drawSymbol("magnifyingglass.circle.fill",
                   theme::systemColor(theme::SystemColor::blue, palette), icon);
        paintText(*painter, texts, content.adjusted(icon.width() + componentsSpacing, 0, 0, 0),
                  cells.count, option, Qt::ElideRight);
    } else if (column == ResultsColumn::fix) {
        paintBadge(*painter, content, cells.fixBadge, option, *group);
        const QRect icon = buttonRect(cell, column, cells);
        if (cells.reinstall == ReinstallControl::button)
            drawSymbol("arrow.up.circle.fill", theme::fixColor(Fix::homebrew, palette), icon);
        if (cells.reinstall == ReinstallControl::done)
            drawSymbol("checkmark.circle.fill",
                       theme::systemColor(theme::SystemColor::green, palette), icon);
    } else if (column == ResultsColumn::path) {
        const QRect icon = buttonRect(cell, column, cells);
        if (cells.copied)
            drawSymbol("checkmark.circle.fill",
                       theme::systemColor(theme::SystemColor::green, palette), icon);
        else
            drawSymbol("doc.on.doc", buttonTint(option), icon);
        paintText(*painter, texts, content.adjusted(icon.width() + pathSpacing, 0, 0, 0),
                  cells.path, option, Qt::ElideMiddle);
    }
    painter->restore();
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight()};
}

bool ResultsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease ||
        index.column() >= static_cast<int>(resultsColumns.size()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const BundleGroup* group = model_.groupAt(index.row());
    const RowCells& cells = model_.cellsAt(index.row());
    const ResultsColumn column = resultsColumns[index.column()].column;
    const auto button = buttonOf(column, cells);
    if (!group || !button || mouse->button() != Qt::LeftButton ||
        !buttonRect(option.rect, column, cells).contains(mouse->position().toPoint()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The request may refresh the model, so the group is copied first.
    const BundleGroup pressedGroup = *group;
    pressed_(*button, pressedGroup);
    return true;
}

QString ResultsDelegate::tooltipAt(const QPoint& point, const QRect& cell, ResultsColumn column,
                                   const RowCells& cells) const {
    const bool onButton = buttonRect(cell, column, cells).contains(point);
    switch (column) {
        case ResultsColumn::reveal:
            return onButton ? revealTooltip : QString();
        case ResultsColumn::cpu:
            return qText(cells.cpu.tooltip);
        case ResultsColumn::vendor:
            // A signer cut short by a narrow column is shown whole.
            return listTexts_.advance(cells.vendor.text) > cell.width() - 2 * cellInset
                       ? qText(cells.vendor.text)
                       : QString();
        case ResultsColumn::components:
            return onButton ? QString(inspectTooltip) : qText(cells.componentsTooltip);
        case ResultsColumn::fix:
            if (cells.reinstall != ReinstallControl::none && onButton)
                return qText(cells.reinstallTooltip);
            return point.x() < cell.left() + cellInset + badgeWidth(cells.fixBadge)
                       ? qText(cells.fixBadge.tooltip)
                       : QString();
        case ResultsColumn::path:
            return onButton ? QString(copyTooltip) : qText(cells.path.tooltip);
        default:
            return {};
    }
}

bool ResultsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip ||
        index.column() >= static_cast<int>(resultsColumns.size()))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = tooltipAt(event->pos(), option.rect, resultsColumns[index.column()].column,
                                  model_.cellsAt(index.row()));
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

}  // namespace morvane

#include "sheets/InspectorList.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int fontSize = 15;
constexpr int archColumnWidth = 160;
constexpr int cellSpacing = 10;
constexpr int rowSpacing = 5;
constexpr int archsRole = Qt::UserRole + 1;
constexpr int legacyOnlyRole = Qt::UserRole + 2;

// One line of `text` in `cell`, shortened in its middle when it does not fit, so both ends of a
// path stay readable.
void drawLine(QPainter& painter, const QString& text, const QFont& font, const QRect& cell) {
    painter.setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, cell.width());
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

}  // namespace

// The files as rows; the texts are converted once when the files are set, not on every paint.
class InspectorModel final : public QAbstractListModel {
  public:
    void setFiles(std::vector<InspectedFile> files) {
        beginResetModel();
        files_ = std::move(files);
        archs_.clear();
        paths_.clear();
        archs_.reserve(files_.size());
        paths_.reserve(files_.size());
        for (const auto& file : files_) {
            archs_.push_back(QString::fromStdString(file.archsText));
            paths_.push_back(QString::fromStdString(file.shownPath));
        }
        endResetModel();
    }
    [[nodiscard]] const std::vector<InspectedFile>& files() const { return files_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(files_.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        const auto row = static_cast<std::size_t>(index.row());
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                return paths_[row];
            case archsRole:
                return archs_[row];
            case legacyOnlyRole:
                return files_[row].legacyOnly;
            default:
                return {};
        }
    }

  private:
    std::vector<InspectedFile> files_;
    std::vector<QString> archs_;
    std::vector<QString> paths_;
};

namespace {

// Draws one row: the architectures in their column, the path in the rest of the width.
class RowDelegate final : public QStyledItemDelegate {
  public:
    explicit RowDelegate(QListView& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        if (selected) painter->fillRect(option.rect, palette.color(QPalette::Highlight));
        const QRect content = option.rect.adjusted(0, 0, 0, -rowSpacing);

        const bool legacy = index.data(legacyOnlyRole).toBool();
        QColor archColor = legacy ? theme::systemColor(theme::SystemColor::red, palette)
                                  : theme::secondaryText(palette);
        if (selected && !legacy) archColor = palette.color(QPalette::HighlightedText);
        painter->setPen(archColor);
        drawLine(*painter, index.data(archsRole).toString(), font_,
                 QRect(content.left(), content.top(), archColumnWidth, content.height()));

        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : theme::primaryText(palette));
        drawLine(*painter, index.data(Qt::DisplayRole).toString(), font_, pathCell(content));
        painter->restore();
    }

    // Every row is one line high, so the list lays thousands of rows out without measuring
    // each one.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {list_.viewport()->width(), QFontMetrics(font_).height() + rowSpacing};
    }

  private:
    [[nodiscard]] static QRect pathCell(const QRect& row) {
        const int left = row.left() + archColumnWidth + cellSpacing;
        return QRect(left, row.top(), std::max(1, row.right() + 1 - left), row.height());
    }

    QListView& list_;
    QFont font_ = theme::listFont(fontSize);
};

}  // namespace

InspectorList::InspectorList(QWidget* parent)
    : QListView(parent), model_(std::make_unique<InspectorModel>()) {
    setModel(model_.get());
    setItemDelegate(new RowDelegate(*this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFont(theme::listFont(fontSize));
}

InspectorList::~InspectorList() { setModel(nullptr); }

void InspectorList::setFiles(std::vector<InspectedFile> files) {
    if (files == model_->files()) return;
    model_->setFiles(std::move(files));
}

const std::vector<InspectedFile>& InspectorList::files() const { return model_->files(); }

QString InspectorList::selectedPaths() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : rows) paths.push_back(row.data(Qt::DisplayRole).toString());
    return paths.join(QLatin1Char('\n'));
}

void InspectorList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && selectionModel()->hasSelection()) {
        QApplication::clipboard()->setText(selectedPaths());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace morvane

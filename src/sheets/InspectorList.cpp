#include "sheets/InspectorList.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "window/Theme.hpp"

namespace morvane {

namespace {

constexpr int fontSize = 15;
constexpr int archColumnWidth = 160;
constexpr int cellSpacing = 10;
constexpr int rowSpacing = 5;
constexpr int archsRole = Qt::UserRole + 1;
constexpr int legacyOnlyRole = Qt::UserRole + 2;

// Lays `text` out in lines no wider than `width`, breaking between words where it can and
// anywhere else where it must (paths seldom have spaces).
void layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// The height of `text` wrapped at `width`; measured only when it might not fit on one line.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    if (text.size() * metrics.maxWidth() <= width || metrics.horizontalAdvance(text) <= width)
        return metrics.height();
    QTextLayout layout(text, font);
    layOut(layout, width);
    return static_cast<int>(std::ceil(layout.boundingRect().height()));
}

void drawWrapped(QPainter& painter, const QString& text, const QFont& font, const QRect& cell) {
    QTextLayout layout(text, font);
    layOut(layout, cell.width());
    layout.draw(&painter, cell.topLeft());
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
        drawWrapped(*painter, index.data(archsRole).toString(), font_,
                    QRect(content.left(), content.top(), archColumnWidth, content.height()));

        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : theme::primaryText(palette));
        drawWrapped(*painter, index.data(Qt::DisplayRole).toString(), font_, pathCell(content));
        painter->restore();
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&,
                                 const QModelIndex& index) const override {
        const int width = list_.viewport()->width();
        const QRect row(0, 0, width, 0);
        const int height = std::max(
            wrappedHeight(index.data(archsRole).toString(), font_, archColumnWidth),
            wrappedHeight(index.data(Qt::DisplayRole).toString(), font_, pathCell(row).width()));
        return {width, height + rowSpacing};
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

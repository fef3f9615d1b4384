#include "sheets/LeftoverList.hpp"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "widgets/Switch.hpp"

namespace morvane {

namespace {

constexpr int pathSize = 15;
constexpr int badgeSize = 12;
constexpr int cellSpacing = 6;
constexpr int rowSpacing = 4;
// The list's spacing puts half the row spacing around each row; the rest keeps the switches and
// badges off the box's sides.
constexpr int sideInset = rowSpacing / 2;

}  // namespace

// The leftovers as rows; the texts are converted once when the entries are set, not on every
// paint.
class LeftoverModel final : public QAbstractListModel {
  public:
    void setLeftovers(const std::vector<Leftover>& leftovers) {
        const bool samePaths =
            std::equal(leftovers.begin(), leftovers.end(), leftovers_.begin(), leftovers_.end(),
                       [](const Leftover& a, const Leftover& b) { return a.path == b.path; });
        if (!samePaths) {
            beginResetModel();
            leftovers_ = leftovers;
            paths_.clear();
            paths_.reserve(leftovers_.size());
            for (const auto& leftover : leftovers_)
                paths_.push_back(QString::fromStdString(leftover.path));
            endResetModel();
            return;
        }
        for (std::size_t row = 0; row < leftovers.size(); ++row) {
            if (leftovers[row] == leftovers_[row]) continue;
            leftovers_[row] = leftovers[row];
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed);
        }
    }
    [[nodiscard]] const std::vector<Leftover>& leftovers() const { return leftovers_; }
    [[nodiscard]] const Leftover& leftover(const QModelIndex& index) const {
        return leftovers_[static_cast<std::size_t>(index.row())];
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(leftovers_.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        const auto row = static_cast<std::size_t>(index.row());
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                return paths_[row];
            case Qt::CheckStateRole:
                return leftovers_[row].on ? Qt::Checked : Qt::Unchecked;
            default:
                return {};
        }
    }

  private:
    std::vector<Leftover> leftovers_;
    std::vector<QString> paths_;
};

namespace {

// Draws one row: the switch, the path in the width the badges leave, the badges after the path.
// Clicks on the switch and Space on the current row ask for the other state.
class RowDelegate final : public QStyledItemDelegate {
  public:
    RowDelegate(QListView& list, const LeftoverModel& model, LeftoverList::Toggle toggle)
        : QStyledItemDelegate(&list), list_(list), model_(model), toggle_(std::move(toggle)) {}

    [[nodiscard]] static QRect content(const QRect& row) {
        return row.adjusted(sideInset, 0, -sideInset, 0);
    }
    [[nodiscard]] static QRect switchRect(const QRect& rowRect) {
        const QRect row = content(rowRect);
        const QSize size = switchSize();
        return {QPoint(row.left(), row.top() + (row.height() - size.height()) / 2), size};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Leftover& leftover = model_.leftover(index);
        const QPalette& palette = option.palette;
        const QRect row = content(option.rect);
        const QRect track = switchRect(option.rect);
        drawSwitch(*painter, track.topLeft(),
                   {leftover.on, option.state.testFlag(QStyle::State_Enabled),
                    option.state.testFlag(QStyle::State_HasFocus)},
                   palette);

        // The path takes what the badges leave; the badges follow it, right after its end.
        painter->save();
        const auto badges = LeftoverList::badges(leftover);
        const QFontMetrics badgeMetrics(badgeFont_);
        int badgesWidth = 0;
        for (const auto& badge : badges)
            badgesWidth += cellSpacing + badgeMetrics.horizontalAdvance(badge.text);
        const int left = track.right() + 1 + cellSpacing;
        const int pathRoom = std::max(1, row.right() + 1 - badgesWidth - left);
        const QFontMetrics pathMetrics(pathFont_);
        const QString shown = pathMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideMiddle, pathRoom);
        painter->setFont(pathFont_);
        painter->setPen(theme::primaryText(palette));
        painter->drawText(QRect(left, row.top(), pathRoom, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

        int badgeLeft = left + std::min(pathRoom, pathMetrics.horizontalAdvance(shown));
        painter->setFont(badgeFont_);
        for (const auto& badge : badges) {
            badgeLeft += cellSpacing;
            const int width = badgeMetrics.horizontalAdvance(badge.text);
            painter->setPen(theme::systemColor(badge.color, palette));
            painter->drawText(QRect(badgeLeft, row.top(), width, row.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badge.text);
            badgeLeft += width;
        }
        painter->restore();
    }

    // Every row is one line high, so the list lays hundreds of rows out without measuring each.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int line = std::max(QFontMetrics(pathFont_).height(), switchSize().height());
        return {list_.viewport()->width() - rowSpacing, line};
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return onSwitch(*static_cast<QMouseEvent*>(event), option.rect);
            case QEvent::MouseButtonRelease:
                if (!onSwitch(*static_cast<QMouseEvent*>(event), option.rect)) return false;
                break;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
                break;
            }
            default:
                return false;
        }
        const Leftover& leftover = model_.leftover(index);
        toggle_(leftover.path, !leftover.on);
        return true;
    }

  private:
    [[nodiscard]] static bool onSwitch(const QMouseEvent& event, const QRect& row) {
        return event.button() == Qt::LeftButton &&
               switchRect(row).contains(event.position().toPoint());
    }

    QListView& list_;
    const LeftoverModel& model_;
    LeftoverList::Toggle toggle_;
    QFont pathFont_ = theme::listFont(pathSize);
    QFont badgeFont_ = theme::listFont(badgeSize);
};

}  // namespace

LeftoverList::LeftoverList(Toggle toggle, QWidget* parent)
    : QListView(parent), model_(std::make_unique<LeftoverModel>()) {
    setModel(model_.get());
    setItemDelegate(new RowDelegate(*this, *model_, std::move(toggle)));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(rowSpacing / 2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFont(theme::listFont(pathSize));
}

LeftoverList::~LeftoverList() { setModel(nullptr); }

std::vector<LeftoverBadge> LeftoverList::badges(const Leftover& leftover) {
    std::vector<LeftoverBadge> shown;
    if (leftover.fuzzy) shown.push_back({QStringLiteral("name match"), theme::SystemColor::orange});
    if (leftover.system) shown.push_back({QStringLiteral("admin"), theme::SystemColor::red});
    return shown;
}

void LeftoverList::setLeftovers(const std::vector<Leftover>& leftovers) {
    model_->setLeftovers(leftovers);
}

const std::vector<Leftover>& LeftoverList::leftovers() const { return model_->leftovers(); }

std::optional<QPoint> LeftoverList::switchCentre(const std::string& path) const {
    const auto& shown = model_->leftovers();
    const auto it = std::find_if(shown.begin(), shown.end(),
                                 [&](const Leftover& leftover) { return leftover.path == path; });
    if (it == shown.end()) return std::nullopt;
    const QModelIndex index = model_->index(static_cast<int>(it - shown.begin()));
    return RowDelegate::switchRect(visualRect(index)).center();
}

}  // namespace morvane

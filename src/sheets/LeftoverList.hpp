#pragma once

#include <QListView>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "removal/Leftover.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

class LeftoverModel;

// A badge drawn after a leftover's path.
struct LeftoverBadge {
    QString text;
    theme::SystemColor color;
    bool operator==(const LeftoverBadge&) const = default;
};

// The confirmation sheet's leftovers: one row per entry with its switch, its path on one line
// (shortened in the middle, the whole path in the tooltip) and its badges. Rows are drawn by one
// delegate over a model, so hundreds of leftovers cost no widget each. A click on a switch, or
// Space on the current row, asks `toggle` for the other state; the switches show what
// setLeftovers was last given.
class LeftoverList final : public QListView {
  public:
    using Toggle = std::function<void(const std::string& path, bool on)>;

    LeftoverList(Toggle toggle, QWidget* parent = nullptr);
    ~LeftoverList() override;

    // "name match" in orange for a fuzzy entry, then "admin" in red for a system-wide one.
    [[nodiscard]] static std::vector<LeftoverBadge> badges(const Leftover& leftover);

    // The same paths again only redraw the switches that changed, so the scroll position stays.
    void setLeftovers(const std::vector<Leftover>& leftovers);
    [[nodiscard]] const std::vector<Leftover>& leftovers() const;
    // The centre of the shown switch of the leftover at `path`, in the viewport; none when the
    // entry is not listed.
    [[nodiscard]] std::optional<QPoint> switchCentre(const std::string& path) const;

  private:
    std::unique_ptr<LeftoverModel> model_;
};

}  // namespace morvane

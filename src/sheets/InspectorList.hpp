#pragma once

#include <QListView>
#include <QString>
#include <memory>
#include <vector>

#include "sheets/InspectedFiles.hpp"

namespace morvane {

class InspectorModel;

// The inspector's list of files: one row per file with its architectures in a column of their
// own (red when legacy-only) and its path beside them, one line each, shortened in the middle
// when too long (the whole path in the row's tooltip). Rows are drawn by one delegate over a
// model, all of one height, so a bundle of thousands of files costs no widget and no measuring
// per file. Selected rows' whole paths are copied with the platform's Copy key.
class InspectorList final : public QListView {
  public:
    explicit InspectorList(QWidget* parent = nullptr);
    ~InspectorList() override;

    // Shows these files; the same files again change nothing, so the scroll position and the
    // selection survive publications that do not touch the bundle.
    void setFiles(std::vector<InspectedFile> files);
    [[nodiscard]] const std::vector<InspectedFile>& files() const;
    // The shown paths of the selected rows in list order, one per line.
    [[nodiscard]] QString selectedPaths() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<InspectorModel> model_;
};

}  // namespace morvane

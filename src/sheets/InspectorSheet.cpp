#include "sheets/InspectorSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "sheets/InspectorList.hpp"
#include "sheets/Labels.hpp"
#include "view/ShowInFileBrowser.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 1280;
constexpr int margin = 24;
constexpr int spacing = 12;
constexpr int titleSize = 23;
constexpr int summarySize = 15;
constexpr int listHeight = 340;
constexpr double listFillOpacity = 0.04;

}  // namespace

InspectorSheet::InspectorSheet(QWidget& window, ContentView& view, Reveal& reveal)
    : SheetDialog(window, sheetWidth, [&view] { view.closeInspector(); }),
      view_(view),
      group_(view.inspectGroup().value_or(BundleGroup{})) {
    setWindowTitle(QString::fromStdString(group_.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    title_ = plainLabel(QString::fromStdString(group_.name()), theme::listFont(titleSize),
                        theme::primaryText(palette()), this);
    layout->addWidget(title_);

    summary_ = plainLabel({}, theme::listFont(summarySize), theme::secondaryText(palette()), this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    list_ = new InspectorList(this);
    list_->setFixedHeight(listHeight);
    QPalette fill = list_->palette();
    fill.setColor(QPalette::Base, theme::primaryFill(fill, listFillOpacity));
    list_->setPalette(fill);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    reveal_ = addButton(QStringLiteral("Reveal in Finder"), [&reveal, &view, root = group_.root] {
        showInFileBrowser(reveal, view, root);
    });
    close_ = addButton(QStringLiteral("Close"), [&view] { view.closeInspector(); });
    makeLarge(*reveal_);
    makeLarge(*close_);
    makeDefault(*close_);
    buttons->addWidget(reveal_);
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    keep(observe(view.scanner(), [this](ScannerField field) {
        if (field == ScannerField::allHits) showFiles();
    }));
    showFiles();
}

void InspectorSheet::showFiles() {
    auto files = inspectedFiles(view_.scanner().allHits(), group_.root);
    const auto legacy = static_cast<std::size_t>(std::count_if(
        files.begin(), files.end(), [](const auto& file) { return file.legacyOnly; }));
    summary_->setText(QString::fromStdString(inspectorSummary(files.size(), legacy)));
    list_->setFiles(std::move(files));
    fitToContent();
}

}  // namespace morvane

#include "window/Toolbar.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include "window/Symbols.hpp"
#include "window/Theme.hpp"
#include "window/ToolbarState.hpp"

namespace morvane {

namespace {

// Layout in points.
constexpr int controlSpacing = 12;
constexpr int padding = 10;
constexpr int controlFontSize = 13;
constexpr int categoryMenuMaximumWidth = 170;
constexpr int fixMenuMaximumWidth = 140;
constexpr int sizeMenuMaximumWidth = 110;

constexpr const char* scopeTooltip =
    "Smart = high-signal folders (Applications, Libraries, /usr/local, /opt, command dirs). Whole "
    "disk is slower and mostly caches.";
constexpr const char* intelOnlyTooltip =
    "Show only legacy binaries with no arm64 slice: Intel (x86_64/i386) and PowerPC (ppc/ppc64).";
constexpr const char* fixTooltip =
    "Filter by fix type, e.g. show only brew or MacPorts items. Curl or hand-installed tools show "
    "as Manual.";
constexpr const char* sizeTooltip = "List text size";
constexpr const char* removalTooltip =
    "Move the selected deletable items to the Trash (confirmation + Touch ID).";

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Sets the menu's choices, keeping the items (and the open popup) when only texts changed.
void showChoices(QComboBox& menu, const std::vector<MenuChoice>& choices, int current) {
    const bool sameShape = menu.count() == static_cast<int>(choices.size());
    if (!sameShape) {
        menu.clear();
        for (const auto& choice : choices) {
            if (choice.text.empty())
                menu.insertSeparator(menu.count());
            else
                menu.addItem(qText(choice.text));
        }
    } else {
        for (int i = 0; i < menu.count(); ++i)
            if (!choices[static_cast<std::size_t>(i)].text.empty())
                menu.setItemText(i, qText(choices[static_cast<std::size_t>(i)].text));
    }
    if (menu.currentIndex() != current) menu.setCurrentIndex(current);
}

void setDestructive(QWidget& control) {
    QPalette palette = control.palette();
    const QColor red = theme::systemColor(theme::SystemColor::red, palette);
    palette.setColor(QPalette::ButtonText, red);
    QColor disabled = red;
    disabled.setAlphaF(0.4F);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    control.setPalette(palette);
}

}  // namespace

Toolbar::Toolbar(ContentView& view, std::function<void()> exportCsv, QWidget* parent)
    : QWidget(parent), view_(view) {
    setFont(theme::systemFont(controlFontSize));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(controlSpacing);
    row->setContentsMargins(padding, padding, padding, padding);

    scan_.setText("Scan");
    stop_.setText("Stop");
    scope_.addItem("Smart folders");
    scope_.addItem("Whole disk ( / )");
    scope_.setToolTip(scopeTooltip);
    clearFolder_.setAutoRaise(true);
    intelOnly_.setText("Intel-only");
    intelOnly_.setToolTip(intelOnlyTooltip);
    category_.setMaximumWidth(categoryMenuMaximumWidth);
    fix_.setMaximumWidth(fixMenuMaximumWidth);
    fix_.setToolTip(fixTooltip);
    sizeCaption_.setText("Size");
    size_.setMaximumWidth(sizeMenuMaximumWidth);
    size_.setToolTip(sizeTooltip);
    removal_.setToolTip(removalTooltip);
    export_.setText("Export CSV");
    for (QComboBox* menu : {&scope_, &category_, &fix_, &size_})
        menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* label : {"Small", "Medium", "Large"}) size_.addItem(label);

    for (QWidget* control :
         std::initializer_list<QWidget*>{&scan_, &stop_, &scope_, &folder_, &clearFolder_,
                                         &intelOnly_, &category_, &fix_, &sizeCaption_, &size_})
        row->addWidget(control);
    row->addStretch(1);
    row->addWidget(&removal_);
    row->addWidget(&export_);

    connect(&scan_, &QPushButton::clicked, this, [this] { view_.scan(); });
    connect(&stop_, &QPushButton::clicked, this, [this] { view_.stop(); });
    connect(&scope_, &QComboBox::activated, this,
            [this](int index) { view_.setScope(index == 0 ? Scope::smart : Scope::deep); });
    connect(&folder_, &QPushButton::clicked, this, [this] { view_.chooseFolder(); });
    connect(&clearFolder_, &QToolButton::clicked, this, [this] { view_.clearFolder(); });
    connect(&intelOnly_, &QCheckBox::clicked, this,
            [this](bool checked) { view_.scanner().setIntelOnly(checked); });
    connect(&category_, &QComboBox::activated, this, [this](int index) {
        if (const auto choice = categoryOfChoice(index)) view_.setCategoryFilter(*choice);
        refresh();
    });
    connect(&fix_, &QComboBox::activated, this, [this](int index) {
        if (const auto choice = fixOfChoice(index)) view_.setFixFilter(*choice);
        refresh();
    });
    connect(&size_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(sizeChoices)))
            view_.setFontDelta(sizeChoices[index]);
    });
    connect(&removal_, &QPushButton::clicked, this, [this] { view_.removeSelected(); });
    connect(&export_, &QPushButton::clicked, this, std::move(exportCsv));

    paintIcons();
    refresh();
}

void Toolbar::paintIcons() {
    const QPalette& palette = this->palette();
    const QColor tint = theme::primaryText(palette);
    const QColor red = theme::systemColor(theme::SystemColor::red, palette);
    scan_.setIcon(symbolIcon("magnifyingglass", tint));
    stop_.setIcon(symbolIcon("stop.fill", red));
    folder_.setIcon(symbolIcon("folder", tint));
    clearFolder_.setIcon(symbolIcon("xmark.circle.fill", theme::tertiaryText(palette)));
    removal_.setIcon(symbolIcon("trash", red));
    export_.setIcon(symbolIcon("square.and.arrow.up", tint));
    setDestructive(stop_);
    setDestructive(removal_);
    QPalette caption = sizeCaption_.palette();
    caption.setColor(QPalette::WindowText, theme::secondaryText(palette));
    sizeCaption_.setPalette(caption);
}

void Toolbar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintIcons();
    QWidget::changeEvent(event);
}

void Toolbar::refresh() {
    const ToolbarState state = toolbarState(view_);
    scan_.setVisible(!state.showsStop);
    stop_.setVisible(state.showsStop);
    scope_.setCurrentIndex(view_.scope() == Scope::smart ? 0 : 1);
    scope_.setEnabled(state.scopeEnabled);
    folder_.setText(qText(state.folderLabel));
    folder_.setEnabled(state.folderEnabled);
    clearFolder_.setVisible(state.clearFolderShown);
    clearFolder_.setEnabled(state.clearFolderEnabled);
    intelOnly_.setChecked(state.intelOnly);
    showChoices(category_, state.categoryMenu, state.categoryIndex);
    showChoices(fix_, state.fixMenu, state.fixIndex);
    size_.setCurrentIndex(state.sizeIndex);
    removal_.setText(qText(state.removalLabel));
    removal_.setEnabled(state.removalEnabled);
    export_.setEnabled(state.exportEnabled);
}

}  // namespace morvane

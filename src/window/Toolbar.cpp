#include "window/Toolbar.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include "view/ToolbarState.hpp"
#include "widgets/Symbols.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

// Layout in points.
constexpr int controlSpacing = 12;
constexpr int padding = 10;
constexpr int controlFontSize = 13;
constexpr int categoryMenuMaximumWidth = 170;
constexpr int fixMenuMaximumWidth = 140;
constexpr int sizeMenuMaximumWidth = 110;
// A pop-up menu's width once a narrow row has shown the buttons' icons alone and still needs room.
constexpr int narrowMenuWidth = 96;
constexpr const char* overflowLabel = "»";
// Export, removal, folder, and Scan or Stop (whichever shows) can drop their labels.
constexpr std::size_t labelledButtons = 4;
constexpr const char* overflowTooltip = "More controls";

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

// A choice of a pop-up menu as the user makes it.
void choose(QComboBox& menu, int index) {
    menu.setCurrentIndex(index);
    emit menu.activated(index);
}

bool isSeparator(const QComboBox& menu, int index) {
    return menu.itemData(index, Qt::AccessibleDescriptionRole).toString() ==
           QLatin1String("separator");
}

// The pop-up menu's choices as a submenu of the overflow menu.
void addChoices(QMenu& overflow, const QString& title, QComboBox& menu) {
    QMenu* choices = overflow.addMenu(title);
    choices->setEnabled(menu.isEnabled());
    for (int i = 0; i < menu.count(); ++i) {
        if (isSeparator(menu, i)) {
            choices->addSeparator();
            continue;
        }
        QAction* choice =
            choices->addAction(menu.itemText(i), &menu, [&menu, i] { choose(menu, i); });
        choice->setCheckable(true);
        choice->setChecked(i == menu.currentIndex());
    }
}

void addButton(QMenu& overflow, QAbstractButton& button, const QString& label) {
    QAction* action = overflow.addAction(label, &button, [&button] { button.click(); });
    action->setEnabled(button.isEnabled());
    if (button.isCheckable()) {
        action->setCheckable(true);
        action->setChecked(button.isChecked());
    }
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
    overflow_.setText(overflowLabel);
    overflow_.setToolTip(overflowTooltip);
    overflow_.setAutoRaise(true);
    overflow_.setPopupMode(QToolButton::InstantPopup);
    overflow_.setMenu(&overflowMenu_);
    overflow_.hide();
    row->addWidget(&overflow_);
    connect(&overflowMenu_, &QMenu::aboutToShow, this, &Toolbar::fillOverflowMenu);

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
    // A dark box with a dark frame on a dark window cannot be seen: the box takes the buttons'
    // lighter colour there.
    QPalette box = palette;
    if (theme::isDark(palette)) box.setColor(QPalette::Base, palette.color(QPalette::Button));
    intelOnly_.setPalette(box);
}

void Toolbar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintIcons();
    QWidget::changeEvent(event);
}

void Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToWidth();
}

void Toolbar::refresh() {
    const ToolbarState state = toolbarState(view_);
    scope_.setCurrentIndex(view_.scope() == Scope::smart ? 0 : 1);
    scope_.setEnabled(state.scopeEnabled);
    folder_.setEnabled(state.folderEnabled);
    clearFolder_.setEnabled(state.clearFolderEnabled);
    intelOnly_.setChecked(state.intelOnly);
    showChoices(category_, state.categoryMenu, state.categoryIndex);
    showChoices(fix_, state.fixMenu, state.fixIndex);
    size_.setCurrentIndex(state.sizeIndex);
    removal_.setEnabled(state.removalEnabled);
    export_.setEnabled(state.exportEnabled);
    fitToWidth();
}

// The controls that move into the overflow menu, from the right end of the row on.
std::vector<std::vector<QWidget*>> Toolbar::overflowOrder() {
    return {{&export_}, {&removal_}, {&sizeCaption_, &size_}, {&fix_}, {&category_}, {&intelOnly_}};
}

void Toolbar::fitToWidth() {
    const ToolbarState state = toolbarState(view_);
    const auto order = overflowOrder();
    const auto show = [&](std::size_t overflowed) {
        overflowed_ = overflowed;
        scan_.setVisible(!state.showsStop);
        stop_.setVisible(state.showsStop);
        clearFolder_.setVisible(state.clearFolderShown);
        for (std::size_t group = 0; group < order.size(); ++group)
            for (QWidget* control : order[group]) control->setVisible(group >= overflowed);
        overflow_.setVisible(overflowed > 0);
    };
    show(0);
    narrowMenus(false);
    std::size_t iconsOnly = 0;
    showLabels(state, iconsOnly);
    while (!fits() && iconsOnly + 1 < labelledButtons) showLabels(state, ++iconsOnly);
    if (fits()) return;
    narrowMenus(true);
    if (fits()) return;
    showLabels(state, labelledButtons);
    for (std::size_t overflowed = 1; !fits() && overflowed <= order.size(); ++overflowed)
        show(overflowed);
}

// The buttons drop their labels from the right end of the row on; Scan and Stop, the row's
// main action, only after the pop-ups narrowed.
void Toolbar::showLabels(const ToolbarState& state, std::size_t iconsOnly) {
    const struct {
        QPushButton& button;
        QString label;
        QString tooltip;
    } buttons[] = {
        {export_, QStringLiteral("Export CSV"), {}},
        {removal_, qText(state.removalLabel), removalTooltip},
        {folder_, qText(state.folderLabel), {}},
        {scan_, QStringLiteral("Scan"), {}},
        {stop_, QStringLiteral("Stop"), {}},
    };
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const auto& [button, label, tooltip] = buttons[i];
        const bool iconOnly = std::min(i, labelledButtons - 1) < iconsOnly;
        button.setText(iconOnly ? QString() : label);
        // A button showing its icon alone keeps its tooltip, and names itself in it.
        button.setToolTip(!iconOnly           ? tooltip
                          : tooltip.isEmpty() ? label
                                              : label + QLatin1Char('\n') + tooltip);
    }
}

void Toolbar::narrowMenus(bool narrow) {
    const struct {
        QComboBox& menu;
        int maximum;
    } menus[] = {{scope_, QWIDGETSIZE_MAX},
                 {category_, categoryMenuMaximumWidth},
                 {fix_, fixMenuMaximumWidth},
                 {size_, sizeMenuMaximumWidth}};
    for (const auto& [menu, maximum] : menus)
        menu.setMaximumWidth(narrow ? std::min(maximum, narrowMenuWidth) : maximum);
}

bool Toolbar::fits() {
    layout()->invalidate();
    return layout()->sizeHint().width() <= width();
}

void Toolbar::fillOverflowMenu() {
    overflowMenu_.clear();
    const auto order = overflowOrder();
    for (std::size_t group = overflowed_; group-- > 0;) {
        QWidget* control = order[group].back();
        if (control == &intelOnly_) addButton(overflowMenu_, intelOnly_, intelOnly_.text());
        if (control == &category_) addChoices(overflowMenu_, QStringLiteral("Category"), category_);
        if (control == &fix_) addChoices(overflowMenu_, QStringLiteral("Fix"), fix_);
        if (control == &size_) addChoices(overflowMenu_, sizeCaption_.text(), size_);
        if (control == &removal_)
            addButton(overflowMenu_, removal_, qText(toolbarState(view_).removalLabel));
        if (control == &export_) addButton(overflowMenu_, export_, QStringLiteral("Export CSV"));
    }
}

}  // namespace morvane

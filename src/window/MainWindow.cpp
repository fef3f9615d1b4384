#include "window/MainWindow.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "export/CsvText.hpp"
#include "sheets/SheetPresenter.hpp"
#include "view/ToolbarState.hpp"
#include "window/BrewPlanExport.hpp"

namespace morvane {

namespace {

// The first size of a window, wide enough for every column at the smallest text size; a small
// screen gets the minimum instead.
constexpr int preferredWidth = 1400;
constexpr int preferredHeight = 800;

QSize firstSize() {
    QSize size(preferredWidth, preferredHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size.expandedTo(
        QSize(MainWindow::minimumContentWidth, MainWindow::minimumContentHeight));
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<ContentView> view, MainWindowPorts ports, QWidget* parent)
    : QMainWindow(parent), view_(std::move(view)), ports_(std::move(ports)) {
    setWindowTitle("Morvane");
    auto* content = new QWidget(this);
    content->setMinimumSize(minimumContentWidth, minimumContentHeight);
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new Toolbar(
        *view_, [this] { exportCsv(); }, content);
    table_ = new ResultsTable(*view_, ports_.reveal, content);
    status_ = new StatusBar(view_->scanner(), content);
    status_->setFontDelta(view_->fontDelta());
    stack->addWidget(toolbar_);
    stack->addWidget(divider(content));
    stack->addWidget(table_, 1);
    stack->addWidget(divider(content));
    stack->addWidget(status_);
    setCentralWidget(content);
    editActions_ = new EditActions(*view_, *table_, this);
    resize(firstSize());

    viewObserver_ = view_->addObserver([this](ViewField field) { viewChanged(field); });
    scannerObserver_ =
        view_->scanner().addObserver([this](ScannerField field) { scannerChanged(field); });
    sheets_ = std::make_unique<SheetPresenter>(*view_, *this, ports_.reveal, ports_.quit);
}

MainWindow::~MainWindow() {
    // The parts go with the window after the view; nothing may tell them of changes meanwhile.
    view_->scanner().removeObserver(scannerObserver_);
    view_->removeObserver(viewObserver_);
    if (alert_) delete alert_;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    view_->windowShown();
}

void MainWindow::viewChanged(ViewField field) {
    table_->viewChanged(field);
    switch (field) {
        case ViewField::fontDelta:
            status_->setFontDelta(view_->fontDelta());
            toolbar_->refresh();
            break;
        case ViewField::alert:
            showAlert();
            break;
        case ViewField::customRoot:
        case ViewField::scope:
        case ViewField::categoryFilter:
        case ViewField::fixFilter:
        case ViewField::selection:
            toolbar_->refresh();
            editActions_->refresh();
            break;
        default:
            break;
    }
}

void MainWindow::scannerChanged(ScannerField field) {
    table_->scannerChanged(field);
    switch (field) {
        case ScannerField::groups:
        case ScannerField::signatures:
        case ScannerField::scanning:
        case ScannerField::intelOnly:
            toolbar_->refresh();
            editActions_->refresh();
            status_->refresh();
            break;
        case ScannerField::scannedCount:
        case ScannerField::currentPath:
        case ScannerField::lastScanDate:
            status_->refresh();
            break;
        default:
            break;
    }
}

void MainWindow::showAlert() {
    const auto& text = view_->alert();
    if (!text) {
        if (alert_) alert_->close();
        return;
    }
    if (alert_) {
        alert_->setText(QString::fromStdString(*text));
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning, "Morvane", QString::fromStdString(*text),
                             QMessageBox::NoButton, this);
    alert_->addButton("OK", QMessageBox::RejectRole);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert_, &QMessageBox::finished, this, [this] {
        if (view_->alert()) view_->dismissAlert();
    });
    alert_->open();
}

namespace {

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

// Return presses Scan, the window's default button, only when no control took the key first. A
// pop-up chooses its item and closes on the key's shortcut check, before the key itself is sent:
// the key then reaches the window although the pop-up used it. So only a Return whose check also
// passed through the window (nobody took it) scans.
bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isReturn(*static_cast<QKeyEvent*>(event)))
        returnPassedThrough_ = true;
    return QMainWindow::event(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool passedThrough = std::exchange(returnPassedThrough_, false);
    if (!isReturn(*event)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    if (passedThrough && toolbarState(*view_).returnScans) view_->scan();
}

void MainWindow::exportCsv() {
    const auto text = [this] {
        const Scanner& scanner = view_->scanner();
        return csvText(scanner.groups(), scanner.signatures());
    };
    if (auto failure = morvane::exportCsv(ports_.savePicker, text))
        view_->showAlert(std::move(*failure));
}

void MainWindow::exportBrewPlan() {
    if (auto failure = morvane::exportBrewPlan(ports_.savePicker, view_->homebrewPrefixes().intel,
                                               [this] { return view_->brewPlan(); }))
        view_->showAlert(std::move(*failure));
}

}  // namespace morvane

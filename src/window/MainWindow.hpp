#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/Reveal.hpp"
#include "view/ContentView.hpp"
#include "window/CsvExport.hpp"
#include "window/EditActions.hpp"
#include "window/ResultsTable.hpp"
#include "window/StatusBar.hpp"
#include "window/Toolbar.hpp"

namespace morvane {

class SheetPresenter;

// The services one main window uses besides its ContentView; all must outlive it.
struct MainWindowPorts {
    Reveal& reveal;
    SaveLocationPicker& savePicker;
    std::function<void()> quit;  // ends the application
};

// One main window: the toolbar, the results table and the status bar over its own ContentView,
// which it owns (and with it the Scanner). It is the one observer of the view and the Scanner and
// tells each part what changed; it shows the view's alert.
class MainWindow final : public QMainWindow {
    Q_OBJECT

  public:
    // The smallest content, in points.
    static constexpr int minimumContentWidth = 880;
    static constexpr int minimumContentHeight = 540;

    MainWindow(std::unique_ptr<ContentView> view, MainWindowPorts ports, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] ContentView& view() { return *view_; }
    [[nodiscard]] Toolbar& toolbar() { return *toolbar_; }
    [[nodiscard]] ResultsTable& table() { return *table_; }
    [[nodiscard]] StatusBar& statusLine() { return *status_; }
    [[nodiscard]] SheetPresenter& sheets() { return *sheets_; }
    [[nodiscard]] EditActions& editActions() { return *editActions_; }
    // The alert while it shows, else null.
    [[nodiscard]] QMessageBox* alertBox() const { return alert_; }

    // The toolbar's export button.
    void exportCsv();
    // File ▸ Export Homebrew Plan…
    void exportBrewPlan();

  protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void viewChanged(ViewField field);
    void scannerChanged(ScannerField field);
    void showAlert();

    std::unique_ptr<ContentView> view_;
    MainWindowPorts ports_;
    Toolbar* toolbar_;
    ResultsTable* table_;
    StatusBar* status_;
    EditActions* editActions_;
    QPointer<QMessageBox> alert_;
    bool returnPassedThrough_ = false;  // the last Return's shortcut check reached the window
    int viewObserver_ = -1;
    int scannerObserver_ = -1;
    // After the view, so the sheets go before it.
    std::unique_ptr<SheetPresenter> sheets_;
};

}  // namespace morvane

#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "sheets/SheetPresenter.hpp"
#include "view/ContentViewFixture.hpp"

namespace morvane::test {

// Records what it is asked to show; `failure`, when set, is reported for every request.
class RecordingReveal final : public Reveal {
  public:
    void reveal(const std::string& path, FailureHandler failed) override {
        paths.push_back(path);
        if (failure) failed(*failure);
    }
    std::vector<std::string> paths;
    std::optional<RevealFailure> failure;
};

// A window over the rows of ContentViewFixture, shown, with its sheets.
class SheetFixture : public ContentViewFixture {
  protected:
    RecordingReveal reveal;
    int quits = 0;
    std::unique_ptr<ContentView> view;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SheetPresenter> presenter;

    void SetUp() override { ContentViewFixture::SetUp(); }

    // Builds the window; a second call replaces it (a new launch over the same preferences).
    void openWindow() {
        presenter.reset();
        window.reset();
        view.reset();
        view = makeView();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        presenter = std::make_unique<SheetPresenter>(*view, *window, reveal, [this] { ++quits; });
        window->show();
        view->windowShown();
    }

    void TearDown() override {
        presenter.reset();
        window.reset();
        view.reset();
    }

    // A key as the user types it: to the widget with the focus, or the sheet when none has it.
    static void press(QWidget& sheet, Qt::Key key) {
        QWidget* target = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
        QTest::keyClick(target, key);
    }

    static void click(QPushButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }

    // Lets deferred deletions and paints happen.
    static void settle() {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

}  // namespace morvane::test

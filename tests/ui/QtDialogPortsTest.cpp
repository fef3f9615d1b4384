#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTimer>
#include <functional>

#include "support/TempDir.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtFolderPicker.hpp"

namespace morvane {
namespace {

TEST(QtClipboard, GivenARootWeShouldLeaveExactlyItsTextOnTheClipboard) {
    QtClipboard clipboard;
    const std::string root = "/Applications/Caf\xC3\xA9 Tools.app";
    clipboard.setText(root);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), root);
    clipboard.setText("/usr/local/bin/tool");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/usr/local/bin/tool");
}

// Acts on the folder dialog once it is showing.
void whenDialogShows(std::function<void(QFileDialog&)> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->deleteLater();
        timer->stop();
        act(*dialog);
    });
    timer->start(10);
}

TEST(QtFolderPicker, GivenAChosenFolderWeShouldReturnItsPathAndNothingWhenCancelled) {
    test::TempDir dir;
    const std::string chosen = dir.makeDir("Tools");
    QtFolderPicker picker;

    whenDialogShows([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.setDirectory(QString::fromStdString(dir.path().string()));
        dialog.selectFile(QString::fromStdString(chosen));
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it; it still runs
    });
    EXPECT_EQ(picker.chooseFolder(), chosen);

    whenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(picker.chooseFolder(), std::nullopt);
}

}  // namespace
}  // namespace morvane

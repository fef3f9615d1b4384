#include "app/AppMenus.hpp"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include "widgets/QuitKey.hpp"
#include "window/BrewPlanExport.hpp"

namespace morvane {

void installMenus(QMenuBar& menuBar, QWidget& window, MenuTargets targets) {
    NotificationCenter& notifications = targets.notifications;
    Updater& updater = targets.updater;

    QMenu* application = menuBar.addMenu("Morvane");
    application->addAction(aboutItem, &window,
                           [&notifications] { notifications.post(showAboutNotification); });
    application->addSeparator();
    application->addAction(checkForUpdatesItem, &window, [&updater, &window] {
        const auto answer = updater.checkForUpdates();
        if (!answer) return;
        auto* box = new QMessageBox(QMessageBox::Information, checkForUpdatesItem,
                                    QString::fromStdString(*answer), QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
    QAction* automatic = application->addAction(automaticChecksItem);
    automatic->setCheckable(true);
    QObject::connect(application, &QMenu::aboutToShow, automatic, [&updater, automatic] {
        automatic->setChecked(updater.automaticallyChecksForUpdates());
    });
    QObject::connect(automatic, &QAction::triggered, automatic, [&updater](bool checked) {
        updater.setAutomaticallyChecksForUpdates(checked);
    });
    application->addSeparator();
    QAction* quit = application->addAction("Quit Morvane", &window, targets.quit);
    quit->setShortcut(quitKey());

    QMenu* file = menuBar.addMenu("File");
    QAction* newWindow = file->addAction(newWindowItem, &window, targets.newWindow);
    newWindow->setShortcut(QKeySequence::New);
    QAction* close = file->addAction("Close Window", &window, [&window] { window.close(); });
    close->setShortcut(QKeySequence::Close);
    file->addSeparator();
    QAction* brewPlan = file->addAction(exportBrewPlanItem, &window, targets.exportBrewPlan);
    QObject::connect(
        file, &QMenu::aboutToShow, brewPlan,
        [brewPlan, canExport = targets.canExportBrewPlan] { brewPlan->setEnabled(canExport()); });

    targets.fillEditMenu(*menuBar.addMenu("Edit"));

    QMenu* help = menuBar.addMenu("Help");
    QAction* helpAction = help->addAction(
        helpItem, &window, [&notifications] { notifications.post(showHelpNotification); });
    // Window-wide, so it works while the table or any other control has the focus.
    helpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    helpAction->setShortcutContext(Qt::WindowShortcut);
}

}  // namespace morvane

#pragma once

#include <QLabel>
#include <QWidget>

#include "scan/Scanner.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Spinner.hpp"

namespace morvane {

// The line across the bottom: progress while scanning, the totals and the last scan's date
// otherwise.
class StatusBar final : public QWidget {
    Q_OBJECT

  public:
    StatusBar(const Scanner& scanner, QWidget* parent = nullptr);

    void refresh();
    void setFontDelta(int fontDelta);

    Spinner& spinner() { return spinner_; }
    QLabel& progressLabel() { return progress_; }
    ElidedLabel& pathLabel() { return path_; }
    QLabel& totalsLabel() { return totals_; }
    QLabel& lastScanLabel() { return lastScan_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void paintSecondary();

    const Scanner& scanner_;
    Spinner spinner_;
    QLabel progress_;
    ElidedLabel path_;
    QLabel totals_;
    QLabel lastScan_;
};

}  // namespace morvane

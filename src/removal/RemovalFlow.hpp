#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/BundleGroup.hpp"
#include "platform/Authenticator.hpp"
#include "platform/MainQueue.hpp"
#include "removal/AdminCleanup.hpp"
#include "removal/Leftover.hpp"
#include "removal/RemovalSnapshot.hpp"
#include "removal/ScannerTrash.hpp"

namespace morvane {

// The window state a removal reads and writes. Main thread only.
class RemovalWindow {
  public:
    virtual ~RemovalWindow() = default;
    [[nodiscard]] virtual std::vector<BundleGroup> deletableSelection() const = 0;
    [[nodiscard]] virtual std::vector<Leftover> leftovers() const = 0;
    virtual void showAlert(std::string message) = 0;
    // True while the moves of a removal are under way: the sheet stays open and takes no press.
    virtual void setRemoving(bool removing) = 0;
    // Clears the selection and the leftovers and closes the confirmation sheet.
    virtual void closeRemovalSheet() = 0;
};

// Added to the message of a run in which an application could not be moved: the support files
// found for it stay with it.
inline constexpr std::string_view leftoversKeptMessage =
    "The support files of what could not be moved were left in place.";

// "confirm moving N item(s) to the Trash", N counting groups only.
[[nodiscard]] std::string removalReason(std::size_t groupCount);

// The confirmation sheet's Move to Trash: device-owner check, then the moves.
class RemovalFlow {
  public:
    RemovalFlow(RemovalWindow& window, ScannerTrash& scanner, Authenticator& authenticator,
                MainQueue& mainQueue, BackgroundAdminCleanup& adminCleanup);

    // Asks the device owner (when the machine can) and then runs performRemoval on the main
    // thread; a refused or cancelled prompt changes nothing and reports nothing. Ignored while
    // the owner is still being asked or a removal runs, so a second press cannot start a second
    // removal of the same rows.
    void confirmRemoval();
    // What the sheet showed, read when it opened; the moves compare the disk with it.
    void sheetPrepared(RemovalSnapshot snapshot) { snapshot_ = std::move(snapshot); }
    // Moves the deletable selection, then the switched-on user leftovers, through the Scanner on
    // a thread of its own, each only after checking right before its move that it is not
    // protected however its path is spelled and that the disk still holds what the sheet showed
    // (the snapshot); system leftovers are checked alike before the administrator cleanup gets
    // them. When they are done and the rows rebuilt: shows one alert naming every item left in
    // place and why (moveFailureAlert); tells the Scanner how each changed root is now; closes
    // the sheet; hands the system leftovers to the administrator cleanup, whose failure is shown
    // later. A leftover found for an application that was not moved stays where it is, even when
    // it was also found for one that moved, and the alert says so. Ignored while a removal runs.
    void performRemoval();
    // True from performRemoval until the sheet closes.
    [[nodiscard]] bool removing() const { return removing_; }

  private:
    RemovalWindow& window_;
    ScannerTrash& scanner_;
    Authenticator& authenticator_;
    MainQueue& mainQueue_;
    BackgroundAdminCleanup& adminCleanup_;
    struct Outcome;
    void finish(const Outcome& outcome);

    bool askingOwner_ = false;  // main thread only
    bool removing_ = false;     // main thread only
    RemovalSnapshot snapshot_;  // main thread only
    // Work posted for later checks this, so it never reaches a flow that has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane

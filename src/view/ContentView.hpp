#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "homebrew/BrewMigration.hpp"
#include "homebrew/OldBuildRemoval.hpp"
#include "homebrew/Reinstall.hpp"
#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "model/Scope.hpp"
#include "platform/Authenticator.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/Clipboard.hpp"
#include "platform/FolderPicker.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Preferences.hpp"
#include "platform/PrivilegedRunner.hpp"
#include "platform/ProcessRunner.hpp"
#include "platform/ThreadStart.hpp"
#include "removal/AdminCleanup.hpp"
#include "removal/ApplicationFolders.hpp"
#include "removal/Leftover.hpp"
#include "removal/LeftoverFinder.hpp"
#include "removal/RemovalFlow.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/Scanner.hpp"
#include "view/NotificationCenter.hpp"
#include "view/SortOrder.hpp"
#include "view/VisibleRows.hpp"

namespace morvane {

inline constexpr const char* fontDeltaKey = "QF_fontDelta";

// The services a main window uses; all must outlive it.
struct ContentViewServices {
    MainQueue& mainQueue;
    Preferences& preferences;
    NotificationCenter& notifications;
    Authenticator& authenticator;
    PrivilegedRunner& privilegedRunner;
    ProcessRunner& processes;
    const BundleInfo& bundleInfo;
    Clipboard& clipboard;
    FolderPicker& folderPicker;
    // The installed bundles, asked who else holds a bundle identifier before its support files
    // are proposed for removal; none: only the bundles the scan recorded are asked.
    const ApplicationFolders* installedApplications = nullptr;
};

struct ContentViewSettings {
    ScannerSettings scanner;
    std::string home;  // stands for "~" in the smart scan roots
    AdminCleanupSettings adminCleanup;
    ReinstallSettings reinstall;
    LeftoverFolders leftoverFolders;
    ThreadStarter startThread = startSystemThread;  // the leftover search's; tests make it fail
    HomebrewPrefixes homebrewPrefixes{};            // the Homebrew plan's
};

// The window's fields, as its observers hear of their assignment.
enum class ViewField {
    customRoot,
    scope,
    alert,
    sortOrder,
    categoryFilter,
    fixFilter,
    selection,
    copiedPath,
    showDeleteConfirm,
    acceptedDisclaimer,
    showDisclaimer,
    showAbout,
    showHelp,
    leftovers,
    searchingLeftovers,
    inspectGroup,
    updateTarget,
    updateLog,
    updating,
    updatedIDs,
    fontDelta,
    removing,
};

// The main window's state and everything it does, without drawing: the fields the controls and
// sheets bind to, the values derived from them and from the Scanner it owns, and the requests the
// controls make. Lives on the main thread; work from other threads reaches it through the
// MainQueue. Observes the about and help notifications for its whole life.
class ContentView final : public RemovalWindow, public ReinstallState {
  public:
    using Observer = std::function<void(ViewField)>;

    // Creates the Scanner (which migrates and loads the cache), then reads the two persisted
    // fields, so a disclaimer acceptance carried over by the migration is seen at once.
    ContentView(ContentViewServices services, ContentViewSettings settings);
    ~ContentView() override;
    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;

    // Fields.
    [[nodiscard]] Scanner& scanner() { return scanner_; }
    [[nodiscard]] const Scanner& scanner() const { return scanner_; }
    [[nodiscard]] const std::optional<std::string>& customRoot() const { return customRoot_; }
    [[nodiscard]] Scope scope() const { return scope_; }
    [[nodiscard]] const std::optional<std::string>& alert() const { return alert_; }
    [[nodiscard]] const SortOrder& sortOrder() const { return sortOrder_; }
    [[nodiscard]] std::optional<Category> categoryFilter() const { return categoryFilter_; }
    [[nodiscard]] std::optional<Fix> fixFilter() const { return fixFilter_; }
    [[nodiscard]] const std::set<std::string>& selection() const { return selection_; }
    [[nodiscard]] const std::optional<std::string>& copiedPath() const { return copiedPath_; }
    [[nodiscard]] bool showDeleteConfirm() const { return showDeleteConfirm_; }
    // A removal's moves are under way: its sheet stays open and takes no press until they end.
    [[nodiscard]] bool removing() const { return removing_; }
    [[nodiscard]] bool acceptedDisclaimer() const { return acceptedDisclaimer_; }
    [[nodiscard]] bool showDisclaimer() const { return showDisclaimer_; }
    [[nodiscard]] bool showAbout() const { return showAbout_; }
    [[nodiscard]] bool showHelp() const { return showHelp_; }
    [[nodiscard]] std::vector<Leftover> leftovers() const override { return leftovers_; }
    // The confirmation sheet's leftovers are still being searched: Move to Trash waits for them.
    [[nodiscard]] bool searchingLeftovers() const { return searchingLeftovers_; }
    [[nodiscard]] const std::optional<BundleGroup>& inspectGroup() const { return inspectGroup_; }
    [[nodiscard]] const std::optional<BundleGroup>& updateTarget() const { return updateTarget_; }
    [[nodiscard]] const std::string& updateLog() const { return updateLog_; }
    [[nodiscard]] bool updating() const { return updating_; }
    [[nodiscard]] const std::set<std::string>& updatedIDs() const { return updatedIDs_; }
    [[nodiscard]] int fontDelta() const { return fontDelta_; }
    // Expires as the view goes: work that reaches the main thread later checks it first.
    [[nodiscard]] std::weak_ptr<const int> lifetime() const { return alive_; }

    // Derived values, computed afresh from the fields and the Scanner on every call.
    // The Scanner's groups narrowed by both filters and sorted by sortOrder (a stable sort): the
    // rows of the results table in its order, once their sort keys are made.
    [[nodiscard]] std::vector<BundleGroup> visibleRows() const;
    // Counts over all of the Scanner's groups, whatever the filters are.
    [[nodiscard]] FilterCounts filterCounts() const;
    // The selected groups that may be removed, in the Scanner's order; filters play no part.
    [[nodiscard]] std::vector<BundleGroup> deletableSelection() const override;
    // The custom folder alone while set, else the roots of the scope.
    [[nodiscard]] std::vector<std::string> scanRoots() const;
    // File ▸ Export Homebrew Plan… is offered while the Intel prefix has a Cellar.
    [[nodiscard]] bool canExportBrewPlan() const;
    [[nodiscard]] const HomebrewPrefixes& homebrewPrefixes() const { return homebrewPrefixes_; }
    // The native prefix's Brewfile of what the Intel prefix holds, read from its files now.
    [[nodiscard]] std::variant<std::string, PrefixUnlisted> brewPlan() const;

    // Fields the controls write.
    void setScope(Scope scope);
    void setSortOrder(SortOrder order);
    void setCategoryFilter(std::optional<Category> category);
    void setFixFilter(std::optional<Fix> fix);
    // A changed selection loses the roots whose signature is already known to be Apple's, in the
    // same write; roots without a signature stay. Assigning the current selection changes nothing.
    void setSelection(std::set<std::string> selection);
    // Stored in the preferences at once; any value is kept as it is.
    void setFontDelta(int delta);
    // The confirmation sheet's switch of the leftover at `path`.
    void setLeftoverOn(const std::string& path, bool on);

    // Requests of the toolbar, the table and the context menu.
    // A chosen folder that cannot be listed (any more) starts no scan: the alert names it.
    void scan();
    void stop();
    // The bulk button and the Delete key: opens the confirmation sheet when something selected is
    // deletable, else does nothing.
    void removeSelected();
    // The context menu: the selection becomes this row alone, then the sheet opens when the row
    // is deletable. Ignored while a removal runs, whose sheet still shows its own rows.
    void removeOne(const BundleGroup& group);
    void inspect(const BundleGroup& group);
    // Opens the reinstall sheet for the group with an empty log.
    void reinstall(const BundleGroup& group);
    // A row's copy button: puts the root on the clipboard and marks the row as the one copied.
    void copyPath(const std::string& root);
    // The context menu's Copy Path: the clipboard only, the copied mark stays where it was.
    void copyPathToClipboard(const std::string& root);
    // Asks for a folder and keeps its real path; a cancelled choice changes nothing.
    void chooseFolder();
    void clearFolder();

    // Start-up and the sheets.
    // The first call opens the disclaimer unless it was accepted; later calls do nothing.
    void windowShown();
    void acceptDisclaimer();
    // The confirmation sheet opened: off the main thread (at once on it when no thread can be
    // made), each row of the deletable selection is read whole, so a row whose bundle holds arm64
    // code becomes a keep row and leaves the sheet; the leftovers of the others are searched
    // once, and what the disk holds of rows and leftovers is kept for the checks right before
    // the moves. `leftovers` receives them through the main queue. A result for a sheet closed or
    // opened again since is dropped.
    void deleteSheetAppeared();
    // Move to Trash: device-owner check, then the removal, which closes the sheet itself. Ignored
    // while the sheet is closed, its leftovers are still being searched or the device owner is
    // still being asked.
    void confirmRemoval();
    // Cancel: the sheet closes and its leftovers go; the selection stays. Ignored while removing.
    void cancelDeleteConfirm();
    // Run: the native reinstall of the sheet's formula; ignored while one runs or without one.
    void runReinstall();
    // Move old Intel copy to Trash: offered only once the sheet's group was reinstalled in this
    // run and its root lies in a keg; ignored otherwise.
    void trashOldBuild();
    // Close of the reinstall sheet: the target goes and the log is emptied.
    void closeReinstallSheet();
    void closeInspector();
    void closeAbout();
    void closeHelp();
    void dismissAlert();

    // RemovalWindow.
    void showAlert(std::string message) override;
    void setRemoving(bool removing) override;
    void closeRemovalSheet() override;

    // ReinstallState.
    void replaceLog(std::string text) override;
    void appendToLog(std::string_view text) override;
    void setUpdating(bool updating) override;
    void markUpdated(const std::string& root) override;

    // Observers are told after every assignment of a field.
    int addObserver(Observer observer);
    void removeObserver(int id);

  private:
    void notify(ViewField field);
    void setShowDeleteConfirm(bool show);
    void setLeftovers(std::vector<Leftover> leftovers);
    void finishLeftoverSearch(std::uint64_t search, std::vector<Leftover> found,
                              RemovalSnapshot snapshot);
    // Whatever search is under way no longer counts.
    void endLeftoverSearch();
    [[nodiscard]] std::set<std::string> withoutAppleSigned(std::set<std::string> roots) const;

    ContentViewServices services_;
    std::string home_;
    LeftoverFolders leftoverFolders_;
    HomebrewPrefixes homebrewPrefixes_;

    // The window's fields; main thread only.
    Scanner scanner_;
    std::optional<std::string> customRoot_;
    Scope scope_ = Scope::smart;
    std::optional<std::string> alert_;
    SortOrder sortOrder_ = {SortKey{SortColumn::categoryLabel, SortDirection::ascending}};
    std::optional<Category> categoryFilter_;
    std::optional<Fix> fixFilter_;
    std::set<std::string> selection_;
    std::optional<std::string> copiedPath_;
    bool showDeleteConfirm_ = false;
    bool removing_ = false;
    bool acceptedDisclaimer_ = false;
    bool showDisclaimer_ = false;
    bool showAbout_ = false;
    bool showHelp_ = false;
    std::vector<Leftover> leftovers_;
    bool searchingLeftovers_ = false;
    std::uint64_t leftoverSearch_ = 0;  // the latest search's number; only its result counts
    std::optional<BundleGroup> inspectGroup_;
    std::optional<BundleGroup> updateTarget_;
    std::string updateLog_;
    bool updating_ = false;
    std::set<std::string> updatedIDs_;
    int fontDelta_ = 0;

    bool shownBefore_ = false;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 0;
    std::vector<int> notificationTokens_;

    // Declared last, so they go first: nothing they post can reach fields that have gone.
    // The lane ends after the window's token, so a search still waiting there is skipped.
    BackgroundLane leftoverLane_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    BackgroundAdminCleanup adminCleanup_;
    RemovalFlow removalFlow_;
    ReinstallRunner reinstallRunner_;
    OldBuildRemoval oldBuildRemoval_;
};

}  // namespace morvane

#include "view/ContentView.hpp"

#include <cmath>
#include <limits>

#include "homebrew/OldKeg.hpp"
#include "model/Classification.hpp"
#include "removal/Deletability.hpp"
#include "scan/Migration.hpp"
#include "scan/ScanRoots.hpp"

namespace morvane {

namespace {

// A stored size that is no whole number in int's range (a hand-edited file) counts as unset.
int storedFontDelta(const Preferences& preferences) {
    const auto stored = preferences.numberValue(fontDeltaKey);
    if (!stored || !std::isfinite(*stored)) return 0;
    const double whole = std::trunc(*stored);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(whole);
}

// The Scanner indexes the bundles it records with the window's bundle reader, and what it cannot
// start is said in the window's alert.
ScannerSettings windowScanner(ScannerSettings settings, const BundleInfo& bundleInfo,
                              ContentView& view) {
    if (!settings.bundleInfo) settings.bundleInfo = &bundleInfo;
    if (!settings.reportProblem)
        settings.reportProblem = [&view](const std::string& message) { view.showAlert(message); };
    return settings;
}

}  // namespace

ContentView::ContentView(ContentViewServices services, ContentViewSettings settings)
    : services_(services),
      home_(std::move(settings.home)),
      leftoverFolders_(std::move(settings.leftoverFolders)),
      homebrewPrefixes_(std::move(settings.homebrewPrefixes)),
      scanner_(services.mainQueue,
               windowScanner(std::move(settings.scanner), services.bundleInfo, *this)),
      acceptedDisclaimer_(services.preferences.boolValue(acceptedDisclaimerKey).value_or(false)),
      fontDelta_(storedFontDelta(services.preferences)),
      leftoverLane_(settings.startThread),
      adminCleanup_(services.privilegedRunner, services.mainQueue,
                    std::move(settings.adminCleanup)),
      removalFlow_(*this, scanner_, services.authenticator, services.mainQueue, adminCleanup_),
      reinstallRunner_(*this, services.processes, services.mainQueue,
                       std::move(settings.reinstall)),
      oldBuildRemoval_(scanner_, services.authenticator, services.mainQueue,
                       [this](const std::string& text) { appendToLog(text); }) {
    notificationTokens_.push_back(
        services_.notifications.addObserver(showAboutNotification, [this] {
            showAbout_ = true;
            notify(ViewField::showAbout);
        }));
    notificationTokens_.push_back(services_.notifications.addObserver(showHelpNotification, [this] {
        showHelp_ = true;
        notify(ViewField::showHelp);
    }));
}

ContentView::~ContentView() {
    for (const int token : notificationTokens_) services_.notifications.removeObserver(token);
    // A leftover search waiting for the recorded bundles must not hold the closing window.
    scanner_.releaseRecordedBundleWaits();
}

bool ContentView::canExportBrewPlan() const { return hasCellar(homebrewPrefixes_.intel); }

std::variant<std::string, PrefixUnlisted> ContentView::brewPlan() const {
    return migrationBrewfile(homebrewPrefixes_.intel, homebrewPrefixes_.native);
}

std::vector<BundleGroup> ContentView::visibleRows() const {
    return morvane::visibleRows(scanner_.groups(), categoryFilter_, fixFilter_, sortOrder_);
}

FilterCounts ContentView::filterCounts() const { return morvane::filterCounts(scanner_.groups()); }

std::vector<BundleGroup> ContentView::deletableSelection() const {
    return morvane::deletableSelection(scanner_.groups(), selection_, scanner_.signatures());
}

std::vector<std::string> ContentView::scanRoots() const {
    return morvane::scanRoots(customRoot_, scope_, home_);
}

void ContentView::setScope(Scope scope) {
    scope_ = scope;
    notify(ViewField::scope);
}

void ContentView::setSortOrder(SortOrder order) {
    sortOrder_ = std::move(order);
    notify(ViewField::sortOrder);
}

void ContentView::setCategoryFilter(std::optional<Category> category) {
    categoryFilter_ = category;
    notify(ViewField::categoryFilter);
}

void ContentView::setFixFilter(std::optional<Fix> fix) {
    fixFilter_ = fix;
    notify(ViewField::fixFilter);
}

std::set<std::string> ContentView::withoutAppleSigned(std::set<std::string> roots) const {
    std::erase_if(roots, [this](const std::string& root) { return scanner_.isAppleSigned(root); });
    return roots;
}

void ContentView::setSelection(std::set<std::string> selection) {
    if (selection == selection_) return;
    selection_ = withoutAppleSigned(std::move(selection));
    notify(ViewField::selection);
}

void ContentView::setFontDelta(int delta) {
    fontDelta_ = delta;
    services_.preferences.setNumber(fontDeltaKey, delta);
    notify(ViewField::fontDelta);
}

void ContentView::setLeftoverOn(const std::string& path, bool on) {
    for (auto& leftover : leftovers_) {
        if (leftover.path != path) continue;
        leftover.on = on;
        notify(ViewField::leftovers);
        return;
    }
}

void ContentView::scan() {
    if (customRoot_) {
        const auto root = resolveGivenRoot(*customRoot_);
        if (root.status != GivenRoot::Status::folder) {
            showAlert("Cannot scan " + *customRoot_ + ": " + root.reason);
            return;
        }
    }
    scanner_.startScan(scanRoots());
}

void ContentView::stop() { scanner_.stopScan(); }

void ContentView::removeSelected() {
    if (!deletableSelection().empty()) setShowDeleteConfirm(true);
}

void ContentView::removeOne(const BundleGroup& group) {
    if (removing_) return;
    setSelection({group.root});
    if (isDeletable(group, scanner_.signatures())) setShowDeleteConfirm(true);
}

void ContentView::inspect(const BundleGroup& group) {
    inspectGroup_ = group;
    notify(ViewField::inspectGroup);
}

void ContentView::reinstall(const BundleGroup& group) {
    updateTarget_ = group;
    notify(ViewField::updateTarget);
    replaceLog({});
}

void ContentView::copyPath(const std::string& root) {
    copyPathToClipboard(root);
    copiedPath_ = root;
    notify(ViewField::copiedPath);
}

void ContentView::copyPathToClipboard(const std::string& root) {
    services_.clipboard.setText(root);
}

void ContentView::chooseFolder() {
    auto chosen = services_.folderPicker.chooseFolder();
    if (!chosen) return;
    customRoot_ = resolveGivenRoot(*chosen).path;
    notify(ViewField::customRoot);
}

void ContentView::clearFolder() {
    customRoot_.reset();
    notify(ViewField::customRoot);
}

void ContentView::windowShown() {
    if (shownBefore_) return;
    shownBefore_ = true;
    if (acceptedDisclaimer_) return;
    showDisclaimer_ = true;
    notify(ViewField::showDisclaimer);
}

void ContentView::acceptDisclaimer() {
    acceptedDisclaimer_ = true;
    services_.preferences.setBool(acceptedDisclaimerKey, true);
    notify(ViewField::acceptedDisclaimer);
    showDisclaimer_ = false;
    notify(ViewField::showDisclaimer);
}

void ContentView::deleteSheetAppeared() {
    const auto search = ++leftoverSearch_;
    searchingLeftovers_ = true;
    notify(ViewField::searchingLeftovers);
    leftoverLane_.run([groups = deletableSelection(), folders = leftoverFolders_,
                       &bundleInfo = services_.bundleInfo, recorded = scanner_.recordedBundles(),
                       installed = services_.installedApplications, queue = &services_.mainQueue,
                       view = this, alive = std::weak_ptr<int>(alive_), search] {
        if (alive.expired()) return;  // the window closed before the search began
        // Each row is read whole first: one that holds arm64 code stays, and so do its files.
        RemovalSnapshot snapshot;
        snapshot.roots = readRootsOnDisk(groups);
        auto candidates = groups;
        std::erase_if(candidates, [&](const BundleGroup& group) {
            return snapshot.roots.at(group.root).holdsArm64();
        });
        const auto recordedNow = recorded.get();
        std::vector<const BundleIdentifierIndex*> holders = {recordedNow.get()};
        std::optional<BundleIdentifierIndex> installedNow;
        if (installed) holders.push_back(&installedNow.emplace(installed->index()));
        auto found = findLeftovers(candidates, folders, bundleInfo, holders);
        snapshot.leftovers = leftoverIdentities(found);
        queue->post([view, alive, search, found = std::move(found),
                     snapshot = std::move(snapshot)]() mutable {
            if (!alive.expired())
                view->finishLeftoverSearch(search, std::move(found), std::move(snapshot));
        });
    });
}

void ContentView::finishLeftoverSearch(std::uint64_t search, std::vector<Leftover> found,
                                       RemovalSnapshot snapshot) {
    if (search != leftoverSearch_) return;
    std::map<std::string, bool> holdsArm64;
    for (const auto& [root, onDisk] : snapshot.roots) holdsArm64[root] = onDisk.holdsArm64();
    scanner_.noteRootsOnDisk(holdsArm64);
    removalFlow_.sheetPrepared(std::move(snapshot));
    setLeftovers(std::move(found));
    searchingLeftovers_ = false;
    notify(ViewField::searchingLeftovers);
}

void ContentView::endLeftoverSearch() {
    ++leftoverSearch_;
    if (!searchingLeftovers_) return;
    searchingLeftovers_ = false;
    notify(ViewField::searchingLeftovers);
}

void ContentView::confirmRemoval() {
    // A press that reaches a sheet already closed by the removal must not start another one, and
    // a removal must not leave behind the leftovers still being searched.
    if (showDeleteConfirm_ && !searchingLeftovers_) removalFlow_.confirmRemoval();
}

void ContentView::cancelDeleteConfirm() {
    if (removing_) return;
    endLeftoverSearch();
    setShowDeleteConfirm(false);
    setLeftovers({});
}

void ContentView::runReinstall() {
    if (updating_ || !updateTarget_) return;
    const auto formula = formulaName(updateTarget_->root);
    if (!formula) return;
    reinstallRunner_.runReinstall(*formula, updateTarget_->root);
}

void ContentView::trashOldBuild() {
    if (!updateTarget_ || !updatedIDs_.contains(updateTarget_->root)) return;
    const auto keg = oldKegPath(updateTarget_->root);
    if (!keg) return;
    oldBuildRemoval_.confirmTrashOldBuild(*keg);
}

void ContentView::closeReinstallSheet() {
    updateTarget_.reset();
    notify(ViewField::updateTarget);
    replaceLog({});
}

void ContentView::closeInspector() {
    inspectGroup_.reset();
    notify(ViewField::inspectGroup);
}

void ContentView::closeAbout() {
    showAbout_ = false;
    notify(ViewField::showAbout);
}

void ContentView::closeHelp() {
    showHelp_ = false;
    notify(ViewField::showHelp);
}

void ContentView::dismissAlert() {
    alert_.reset();
    notify(ViewField::alert);
}

void ContentView::showAlert(std::string message) {
    alert_ = std::move(message);
    notify(ViewField::alert);
}

void ContentView::setRemoving(bool removing) {
    removing_ = removing;
    notify(ViewField::removing);
}

void ContentView::closeRemovalSheet() {
    endLeftoverSearch();
    setSelection({});
    setLeftovers({});
    setShowDeleteConfirm(false);
}

void ContentView::replaceLog(std::string text) {
    updateLog_ = std::move(text);
    notify(ViewField::updateLog);
}

void ContentView::appendToLog(std::string_view text) {
    updateLog_ += text;
    notify(ViewField::updateLog);
}

void ContentView::setUpdating(bool updating) {
    updating_ = updating;
    notify(ViewField::updating);
}

void ContentView::markUpdated(const std::string& root) {
    updatedIDs_.insert(root);
    notify(ViewField::updatedIDs);
}

int ContentView::addObserver(Observer observer) {
    observers_.emplace_back(nextObserverId_, std::move(observer));
    return nextObserverId_++;
}

void ContentView::removeObserver(int id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void ContentView::notify(ViewField field) {
    // A copy, so an observer may add or remove observers while being told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer(field);
}

void ContentView::setShowDeleteConfirm(bool show) {
    showDeleteConfirm_ = show;
    notify(ViewField::showDeleteConfirm);
}

void ContentView::setLeftovers(std::vector<Leftover> leftovers) {
    leftovers_ = std::move(leftovers);
    notify(ViewField::leftovers);
}

}  // namespace morvane

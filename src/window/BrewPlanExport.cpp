#include "window/BrewPlanExport.hpp"

#include "window/AtomicTextSave.hpp"

namespace morvane {

std::optional<std::string> exportBrewPlan(
    SaveLocationPicker& picker, const std::string& intelPrefix,
    const std::function<std::variant<std::string, PrefixUnlisted>()>& plan) {
    const auto destination = picker.chooseBrewfile(proposedBrewfileName);
    if (!destination) return std::nullopt;
    const auto made = plan();
    if (const auto* unlisted = std::get_if<PrefixUnlisted>(&made))
        return "The Homebrew plan could not be made: “" + intelPrefix +
               "” cannot be listed: " + unlisted->reason;
    if (const auto reason = saveTextAtomically(*destination, std::get<std::string>(made)))
        return "The Homebrew plan could not be saved to “" + *destination + "”: " + *reason;
    return std::nullopt;
}

}  // namespace morvane

#include "platform/Trash.hpp"

#include <cerrno>

#include "platform/ChildProcess.hpp"

namespace morvane {

namespace {

constexpr const char* nestedTooDeep = "The item is nested too deep to be moved.";
constexpr const char* changedOnTheWay = "The item was replaced while it was being moved.";

}  // namespace

std::optional<TrashFailure> refusalByPath(const ItemInFolder& item) {
    if (item.folder() < 0) return TrashFailure{errorDescription(item.openError())};
    if (!item.identity()) return TrashFailure{errorDescription(ENOENT)};
    if (isTooLongForOnePath(item.path())) return TrashFailure{nestedTooDeep, true};
    if (!item.pathNamesSameObject()) return TrashFailure{changedOnTheWay};
    return std::nullopt;
}

}  // namespace morvane

#pragma once

#include <QString>

namespace morvane {

// The rich-text markup of `text`: each part between a pair of "**" in bold without the asterisks,
// everything else shown literally, spaces and line feeds as written. A "**" without a partner is
// shown as written.
[[nodiscard]] QString boldRunsMarkup(const QString& text);

}  // namespace morvane

#pragma once

namespace morvane {

// Which folders a scan walks when no custom folder is chosen.
enum class Scope { smart, deep };

}  // namespace morvane

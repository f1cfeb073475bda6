#pragma once
// `ballgate prefs`: read and edit the saved progress from the command line.
#include <iosfwd>

#include "app/cli.hpp"

namespace app {

// Returns the process exit code.
int RunPrefsTool(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace app

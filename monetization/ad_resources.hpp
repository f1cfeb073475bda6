#pragma once
// The ad unit ids as resources of the run: the AdUnitID objects loaded so far, and loading the
// one named resource from assets/.
#include <string_view>
#include <vector>

#include "monetization/ad_unit_id.hpp"

namespace ballgate {

// Every AdUnitID object loaded in this run.
std::vector<AdUnitID*> LoadedAdUnitIDs();
// Reads the resource `name` from the assets folder and keeps it loaded. A missing or malformed
// file is logged (naming the file and the field) and gives null.
AdUnitID* LoadAdUnitIDs(std::string_view name);
// A new loaded object, for code that builds its ids (tests, tools).
AdUnitID& AddAdUnitIDs();

}  // namespace ballgate

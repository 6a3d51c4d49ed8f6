/*
 * The key actions the three screens share, in the forms their key tables use: "S" leaves for the
 * search prompt, "A" continues the last search after the current article, "D" drops to the shell
 * and comes back to the same screen.
 */
#pragma once

#include "driver/key_rules.h"

namespace external {

driver::Outcome searchPrompt(driver::Reader& r);
// The condition of "A": a search that found something can go on.
bool searchToContinue(const driver::Reader& r);
driver::Outcome continueSearch(driver::Reader& r);
driver::Outcome shellKey(driver::Reader& r);

}  // namespace external

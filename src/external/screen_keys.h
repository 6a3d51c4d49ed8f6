/*
 * The key actions the three screens share, in the forms their key tables use: "S" leaves for the
 * search prompt, "A" continues the last search after the current article, "D" drops to the shell
 * and comes back to the same screen.
 */
#pragma once

#include "reader/key_rules.h"

namespace external {

reader::Outcome searchPrompt(reader::Reader& r);
// The condition of "A": a search that found something can go on.
bool searchToContinue(const reader::Reader& r);
reader::Outcome continueSearch(reader::Reader& r);
reader::Outcome shellKey(reader::Reader& r);

}  // namespace external

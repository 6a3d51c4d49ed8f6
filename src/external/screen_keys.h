/*
 * The key action of the music and shell commands that the three screens share, in the form their key tables
 * use: "D" drops to the shell and comes back to the same screen.
 */
#pragma once

#include "reader/key_rules.h"

namespace external {

reader::Outcome shellKey(reader::Reader& r);

}  // namespace external

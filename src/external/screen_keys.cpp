/*
 * The "D" key action shared by the three screens.
 */
#include "external/screen_keys.h"

#include "external/external.h"

namespace external {

reader::Outcome shellKey(reader::Reader& r) {
  dosShell(r);
  return std::nullopt;
}

}  // namespace external

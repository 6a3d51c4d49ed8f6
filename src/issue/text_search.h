/*
 * The text search's start: "T" on the issue list, the article list and the viewer asks for a
 * phrase on row 24 and, for a phrase that is not empty, sets up a new search from the first issue
 * entry and notes the screen it was asked on, to go back to; the results screen runs it. An entry
 * that is empty or cancelled keeps the screen as it was.
 */
#pragma once

#include "reader/key_rules.h"

namespace issue {

reader::Outcome askForText(reader::Reader& r, reader::Next origin);

template <reader::Next Origin>
reader::Outcome askForText(reader::Reader& r) {
  return askForText(r, Origin);
}

}  // namespace issue

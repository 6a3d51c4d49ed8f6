/*
 * The article select screen: the table of contents of the open issue.
 */
#pragma once

#include "reader/reader.h"

namespace articles {

reader::Next drawArticleSelectScreen(reader::Reader& r);

}  // namespace articles

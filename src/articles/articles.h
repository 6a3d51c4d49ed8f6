/*
 * The article select screen: the table of contents of the open issue.
 */
#pragma once

#include "driver/reader.h"

namespace articles {

driver::Next drawArticleSelectScreen(driver::Reader& r);

}  // namespace articles

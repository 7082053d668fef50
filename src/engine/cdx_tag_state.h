// What an open CdxFile keeps about one tag between locks.
#pragma once

#include <cstdint>

#include "engine/cdx.h"
#include "engine/cdx_tree.h"

namespace korvex::engine {

struct CdxTagState {
  CdxTagInfo info;
  uint32_t headerPage = 0;
  uint8_t options = 0;
  cdx::TreeRef tree;
};

}  // namespace korvex::engine

// The record forms number new records through the program's one numbering function
// (data/numbering.h): the same rules and the same lock for windows, document rules and
// the admin tool.
#pragma once

#include "data/numbering.h"

namespace korvex::forms {

using data::AskGapSearch;
using data::CodeValue;
using data::DrawNumber;
using data::GapQuestion;
using data::IsNewMarker;
using data::NewMarker;
using data::NumberGroup;
using data::Numbering;
using data::NumberingResult;
using data::ZeroFilled;

}  // namespace korvex::forms

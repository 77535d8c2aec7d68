// The text reader reads its text files (the title picture, the articles)
// with the line reader of common/text_file.h, which qvtool's checks share.
#pragma once

#include "common/text_file.h"

namespace qv::qvtext {

using common::kEndOfFileByte;
using common::kPictureLineCapacity;
using common::TextFileReader;

}  // namespace qv::qvtext

// The little-endian reads of platform/little_endian.h under the names the
// decoders use; the ZIP records are read in archive/zip/.
#pragma once

#include "archive/build.h"
#include "platform/little_endian.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

using platform::LoadLittle64;
using platform::Read16;
using platform::Read32;

}  // namespace qv::archive

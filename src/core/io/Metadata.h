#pragma once
#include <string>

#include "core/io/IOParams.h"

namespace tavelo {

// Adds the EXIF and/or IPTC data exiv2 finds in a file to the set; a file it
// cannot parse adds nothing.
void ReadMetadataWithExiv2(const std::string& fileName, TIOParams& p, bool exif, bool iptc);
// IPTC data as a Photoshop resource block or as bare IIM records.
void TakeIptcBlock(const std::string& block, TIOParams& p);

}  // namespace tavelo

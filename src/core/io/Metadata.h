#pragma once
#include <string>

#include "core/io/IOParams.h"

namespace tavelo {

// Where a written image takes its metadata from: the source photo's EXIF,
// IPTC, XMP and ICC profile, with or without its location.
struct TMetadataSource {
    std::string file;             // empty: the written file carries none of it
    bool removeLocation = false;  // drop the GPS tags (EXIF and XMP)
};

// Whether EmbedMetadata can give a file of this lower-case extension (".jpg")
// the source's metadata: JPEG, PNG, TIFF, JP2 and PSD.
bool CanEmbedMetadata(const std::string& extension);
// Adds the source photo's metadata to an encoded image held in memory:
// EXIF with orientation 1, the pixel dimensions of the written image and no
// thumbnail or sub-images, IPTC, XMP (orientation and size likewise) and the
// ICC profile. What the output set holds itself wins: its EXIF, its IPTC
// and its output profile are kept in place of the source's. A source without
// metadata, or one exiv2 cannot read, adds nothing. Returns whether the bytes
// changed; throws EIEException when exiv2 fails on the encoded image.
bool EmbedMetadata(std::string& encoded, const TMetadataSource& source, const TIOParams& output, int width,
                   int height);
// Whether EmbedMetadata would add anything: a writer need not read back a
// finished file (a huge one costs its size in memory) when it would not.
bool HasMetadataToEmbed(const TMetadataSource& source, const TIOParams& output, int width, int height);

// The metadata a written file of a format whose writer embeds it itself
// (WebP, AVIF, JPEG XL): the same choice and cleaning as EmbedMetadata, with
// the output set's own EXIF in place of the source's when it has one. IPTC
// has no place in these formats.
struct TMetadataBlocks {
    std::string exif;  // a TIFF byte stream (no "Exif" header); empty: none
    std::string xmp;   // an XMP packet
    std::string icc;   // an ICC profile
    bool Empty() const { return exif.empty() && xmp.empty() && icc.empty(); }
};
TMetadataBlocks MetadataBlocks(const TMetadataSource& source, const TIOParams& output, int width, int height);
// Puts the blocks into an encoded image that exiv2 can rewrite (WebP);
// throws EIEException when exiv2 fails.
void EmbedMetadataBlocks(std::string& encoded, const TMetadataBlocks& blocks);

// Adds the EXIF and/or IPTC data exiv2 finds in a file to the set; a file it
// cannot parse adds nothing.
void ReadMetadataWithExiv2(const std::string& fileName, TIOParams& p, bool exif, bool iptc);
// IPTC data as a Photoshop resource block or as bare IIM records.
void TakeIptcBlock(const std::string& block, TIOParams& p);

}  // namespace tavelo

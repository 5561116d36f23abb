#pragma once
// Metadata placed into finished AVIF and JPEG XL files, box by box: the
// encoders write pixels and a profile well but would rebuild the EXIF through
// a library that drops maker notes, or leave it out altogether.
#include <string>

namespace tavelo {

// Points the Exif item of a HEIF/AVIF file at a new payload (the TIFF bytes),
// appended to the media data box, which must be the file's last box; the old
// payload stays behind unreferenced. Returns false, leaving the file as it
// was, when the file has no Exif item or is laid out otherwise (its item
// stored in pieces, in the meta box or in another file).
bool ReplaceHeifExifItem(std::string& file, const std::string& tiff);

// A JPEG XL file with an Exif box (the TIFF bytes) and an XMP box ("xml "),
// either of them empty for none: a bare codestream goes into the container
// form, a container gets them after its file-type box. Returns false, leaving
// the file as it was, for data that is neither.
bool AddJxlMetadataBoxes(std::string& file, const std::string& tiff, const std::string& xmp);

}  // namespace tavelo

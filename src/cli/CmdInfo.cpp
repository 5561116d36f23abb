// tavelo-cli info FILE
#include "Cli.h"
#include "core/io/ImageIO.h"
#include "core/io/ImageInfo.h"
#include "core/io/PhotoRating.h"

namespace tavelo::cli {
namespace {

// Loads the one file, then prints its rows as TAB-separated records whose first field is the
// group: General (including rating and label), EXIF, and IPTC only for file types
// FormatCarriesIptc accepts.
int RunInfo(const Args& args) {
    const Args files = FileArguments(args);
    if (files.size() != 1) throw UsageError("info takes one file");
    const std::string& file = files[0];
    TIEImageIO io;
    TIEBitmap bmp;
    // Raw names go through the RAW loader after the RAW defaults are set on io.Params, so the rows
    // printed below reflect those settings; every other file takes the general loader.
    if (IsRawFileName(file)) {
        SetRAWDefaults(io.Params);
        io.LoadFromFileRAW(file, bmp);
    } else {
        io.LoadFromFile(file, bmp);
    }
    for (const auto& r : GeneralInfoRows(file, io.Params, bmp)) PrintRecord({"General", r.Name, r.Value});
    // The rating and colour label as other programs find them (sidecars, then embedded XMP).
    const TPhotoRating rating = ReadPhotoRating(file).value;
    PrintRecord({"General", "Rating:", std::to_string(rating.rating)});
    PrintRecord({"General", "Color Label:", rating.labelText});
    for (const auto& r : ExifInfoRows(io.Params)) PrintRecord({"EXIF", r.Name, r.Value});
    if (FormatCarriesIptc(io.Params.FileType))
        for (const auto& r : IptcInfoRows(io.Params, false)) PrintRecord({"IPTC", r.Name, r.Value});
    return 0;
}

Register reg("info", "  info [--] FILE                       the rows of the image information window", RunInfo);

}  // namespace
}  // namespace tavelo::cli

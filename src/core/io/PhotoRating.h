#pragma once
// Star ratings, the reject flag and colour labels of photos, kept in XMP where
// other photo programs find them: xmp:Rating (-1 rejected, 0 unrated, 1..5
// stars) and xmp:Label (the colour's name). They are written to a sidecar
// beside the photo named as the photo's full name plus ".xmp"; the photo file
// itself is never written. Reading looks, property by property, at that
// sidecar, then at a sidecar named as the photo with ".xmp" in place of its
// extension, then at the XMP embedded in the photo.
#include <cstdint>
#include <optional>
#include <string>

namespace tavelo {

constexpr int kRatingRejected = -1;
constexpr int kRatingMaxStars = 5;

enum class TColorLabel : uint8_t { None, Red, Yellow, Green, Blue, Other };

// "Red", "Yellow", "Green", "Blue"; empty for None and Other.
const char* ColorLabelName(TColorLabel label);
// The label an xmp:Label text names (letter case ignored); an empty text is None,
// any other text Other.
TColorLabel ColorLabelFromText(const std::string& text);

struct TPhotoRating {
    int rating = 0;  // -1 rejected, 0 unrated, 1..5 stars
    TColorLabel label = TColorLabel::None;
    std::string labelText;  // the xmp:Label as found (for Other)
    bool operator==(const TPhotoRating& o) const { return rating == o.rating && label == o.label; }
};

// What reading found. A sidecar that exists but cannot be parsed is named in
// damagedSidecar and is skipped; reading goes on with the next source.
struct TRatingRead {
    TPhotoRating value;
    std::string damagedSidecar;
};

// The sidecar this program writes: the photo's full name plus ".xmp".
std::string RatingSidecarPath(const std::string& photo);
// The other common naming: the photo's name with ".xmp" in place of its
// extension; empty when the photo's name has no extension.
std::string ExtensionSidecarPath(const std::string& photo);

// Reads the rating and label of a photo. With embedded false the photo file
// itself is not opened (only the two sidecars are read). Never throws.
TRatingRead ReadPhotoRating(const std::string& photo, bool embedded = true);

// Sets the rating and/or the label (a value left empty is not touched) in the
// photo's sidecar, creating it when missing, keeping every other property it
// holds, through a temporary file and a rename. A label set to None or a
// rating set to 0 is written as such when an older source would otherwise
// show through. Throws EIEException when the sidecar exists but cannot be
// parsed (it is then left as it is) and when the file cannot be written.
void WritePhotoRating(const std::string& photo, std::optional<int> rating, std::optional<TColorLabel> label);

}  // namespace tavelo

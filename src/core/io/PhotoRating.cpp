/*
 * Reads and writes a photo's star rating and colour label as XMP through exiv2. A read takes each
 * property on its own, from the first source that holds it: the photo's own sidecar (the photo
 * name plus ".xmp"), then a sidecar that replaces the extension, then the photo's embedded XMP. A
 * write goes only to the own sidecar. It keeps whatever else that sidecar holds and refuses to
 * replace a sidecar it cannot read. Unreadable sidecars are reported to the caller instead of
 * being treated as empty.
 */
#include "core/io/PhotoRating.h"

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/io/Exiv2Setup.h"

namespace tavelo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRatingKey = "Xmp.xmp.Rating";
constexpr const char* kLabelKey = "Xmp.xmp.Label";
// A sidecar holds a few kilobytes; anything far larger is not one we parse.
constexpr long long kMaxSidecarBytes = 16ll << 20;

const char* const kLabelNames[] = {"", "Red", "Yellow", "Green", "Blue", ""};

// What one source says; each property on its own, as a source may hold one without the other.
struct TSourceRating {
    std::optional<int> rating;
    std::optional<std::string> label;
};

// xmp:Rating as an integer -1..5: "3", "3.0" and "-1" are read, anything else is not a rating.
std::optional<int> ParseRating(const std::string& text) {
    // " 3.0 " gives 3. "2.5" fails the whole-number test, "abc" leaves end at s, and "3x" leaves
    // trailing text.
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    if (!*s) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // errno catches values out of the double range.
    if (errno != 0 || end == s || (end && *end) || v != double(long(v))) return std::nullopt;
    if (v < kRatingRejected || v > kRatingMaxStars) return std::nullopt;
    return int(v);
}

TSourceRating FromXmp(const Exiv2::XmpData& xmp) {
    TSourceRating r;
    auto it = xmp.findKey(Exiv2::XmpKey(kRatingKey));
    // A rating that does not parse stays unset, so a lower source can supply it.
    if (it != xmp.end()) r.rating = ParseRating(it->toString());
    it = xmp.findKey(Exiv2::XmpKey(kLabelKey));
    // A label that is present but empty still counts as set and hides the lower sources.
    if (it != xmp.end()) r.label = it->toString();
    return r;
}

enum class TSidecarState { Missing, Read, Damaged };

// Reads and parses one sidecar. An empty file counts as a sidecar without properties.
TSidecarState ReadSidecar(const std::string& path, Exiv2::XmpData& xmp) {
    xmp.clear();
    std::string reason;
    std::FILE* f = TryOpenRegularFile(path, &reason);
    if (!f) {
        std::error_code ec;
        // If the path cannot be opened but something exists there, even a dangling link, it counts
        // as damaged. Only a missing path is Missing.
        return fs::exists(fs::symlink_status(path, ec)) ? TSidecarState::Damaged : TSidecarState::Missing;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
    std::string bytes;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        // Reading stops as soon as the file passes 16 MiB.
        if ((long long)bytes.size() > kMaxSidecarBytes) return TSidecarState::Damaged;
    }
    if (std::ferror(f)) return TSidecarState::Damaged;
    // A file of only whitespace is read as a sidecar holding no properties.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return TSidecarState::Read;
    InitExiv2();
    try {
        if (Exiv2::XmpParser::decode(xmp, bytes) != 0) return TSidecarState::Damaged;
        // The toolkit takes text without any element as an empty packet: a file of
        // something else must not be mistaken for a sidecar and later overwritten.
        if (xmp.empty() && bytes.find("x:xmpmeta") == std::string::npos &&
            bytes.find("rdf:RDF") == std::string::npos)
            return TSidecarState::Damaged;
    } catch (const std::exception&) {
        return TSidecarState::Damaged;
    }
    return TSidecarState::Read;
}

TSourceRating EmbeddedRating(const std::string& photo) {
    InitExiv2();
    try {
        std::string reason;
        // exiv2 is only asked to open a path that opens as a regular file. Anything else yields no
        // properties.
        std::FILE* f = TryOpenRegularFile(photo, &reason);
        if (!f) return {};
        std::fclose(f);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(photo);
        if (!image.get()) return {};
        image->readMetadata();
        return FromXmp(image->xmpData());
    } catch (const std::exception&) {
        return {};  // a photo exiv2 cannot read has no rating for us
    }
}

// Fills what is still open in `into` from `from`.
void Merge(TSourceRating& into, const TSourceRating& from) {
    // The first source holding a property keeps it.
    if (!into.rating && from.rating) into.rating = from.rating;
    if (!into.label && from.label) into.label = from.label;
}

// What the sources below our own sidecar say.
TSourceRating LowerSources(const std::string& photo, bool embedded, std::string* damaged) {
    TSourceRating r;
    const std::string other = ExtensionSidecarPath(photo);
    if (!other.empty()) {
        Exiv2::XmpData xmp;
        const TSidecarState s = ReadSidecar(other, xmp);
        if (s == TSidecarState::Read) Merge(r, FromXmp(xmp));
        else if (s == TSidecarState::Damaged && damaged && damaged->empty()) *damaged = other;
    }
    // Embedded XMP is read only while a property is still missing.
    if (embedded && (!r.rating || !r.label)) Merge(r, EmbeddedRating(photo));
    return r;
}

}  // namespace

const char* ColorLabelName(TColorLabel label) { return kLabelNames[size_t(label)]; }

TColorLabel ColorLabelFromText(const std::string& text) {
    if (text.empty()) return TColorLabel::None;
    // Names are compared case-insensitively, so "red" gives Red and "Purple" gives Other.
    for (int i = int(TColorLabel::Red); i <= int(TColorLabel::Blue); ++i) {
        const char* name = kLabelNames[i];
        if (text.size() == std::strlen(name) && strncasecmp(text.c_str(), name, text.size()) == 0)
            return TColorLabel(i);
    }
    return TColorLabel::Other;
}

// "IMG.CR2" gives "IMG.CR2.xmp".
std::string RatingSidecarPath(const std::string& photo) { return photo + ".xmp"; }

std::string ExtensionSidecarPath(const std::string& photo) {
    const fs::path p(photo);
    if (!p.has_extension() || !p.has_stem() || p.stem().string().empty()) return {};
    fs::path s = p;
    s.replace_extension(".xmp");
    const std::string out = s.string();
    // "IMG.CR2" gives "IMG.xmp". An empty result means there is no distinct second sidecar, for
    // example when the photo itself is "a.xmp".
    return out == RatingSidecarPath(photo) || out == photo ? std::string() : out;
}

TRatingRead ReadPhotoRating(const std::string& photo, bool embedded) {
    TRatingRead out;
    TSourceRating r;
    Exiv2::XmpData xmp;
    // A damaged own sidecar is reported and skipped, and the lower sources still fill both
    // properties.
    const TSidecarState own = ReadSidecar(RatingSidecarPath(photo), xmp);
    if (own == TSidecarState::Read) r = FromXmp(xmp);
    else if (own == TSidecarState::Damaged) out.damagedSidecar = RatingSidecarPath(photo);
    if (!r.rating || !r.label) Merge(r, LowerSources(photo, embedded, &out.damagedSidecar));
    // A missing rating reads as 0, and a missing label as empty text.
    out.value.rating = r.rating.value_or(0);
    out.value.labelText = r.label.value_or(std::string());
    out.value.label = ColorLabelFromText(out.value.labelText);
    return out;
}

void WritePhotoRating(const std::string& photo, std::optional<int> rating, std::optional<TColorLabel> label) {
    // Arguments are checked before any file is read or written.
    if (rating && (*rating < kRatingRejected || *rating > kRatingMaxStars))
        throw EIEException("Rating out of range");
    if (label && *label == TColorLabel::Other) throw EIEException("Unknown color label");
    const std::string path = RatingSidecarPath(photo);
    Exiv2::XmpData xmp;
    // A damaged sidecar is never overwritten. A missing one starts empty.
    if (ReadSidecar(path, xmp) == TSidecarState::Damaged)
        throw EIEException("The sidecar \"" + path + "\" cannot be read; it was left as it is");
    InitExiv2();
    try {
        std::optional<TSourceRating> lower;
        // Lower sources are read lazily, and only when a label is cleared.
        auto below = [&]() -> const TSourceRating& {
            if (!lower) lower = LowerSources(photo, true, nullptr);
            return *lower;
        };
        if (rating) {
            // 0 is written too: it hides a rating an older source still holds.
            xmp[kRatingKey] = std::to_string(*rating);
        }
        if (label) {
            auto it = xmp.findKey(Exiv2::XmpKey(kLabelKey));
            if (it != xmp.end()) xmp.erase(it);
            if (*label != TColorLabel::None) xmp[kLabelKey] = std::string(ColorLabelName(*label));
            else if (below().label && !below().label->empty()) xmp[kLabelKey] = std::string();
        }
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp,
                                     Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
            throw EIEException("The sidecar \"" + path + "\" cannot be written");
        // An XML declaration is added when the encoder's packet has none.
        if (packet.compare(0, 5, "<?xml") != 0) packet.insert(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        WriteFileAtomic(path, packet);
    } catch (const EIEException&) {
        throw;
    } catch (const std::exception& e) {
        throw EIEException(e.what());
    }
}

}  // namespace tavelo

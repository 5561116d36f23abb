// Metadata of files whose codec does not hand it over (camera RAW, TIFF,
// PNG, WebP ...) through exiv2, kept in the parameter set like JPEG's own.
#include <exiv2/exiv2.hpp>

#include <iterator>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/Exiv2Setup.h"
#include "core/io/Metadata.h"

namespace tavelo {

// Opens the file with exiv2 and re-encodes its EXIF as a little-endian block for TakeExif. It
// appends each IPTC dataset's raw bytes to p.IPTC_Info without clearing the existing items first.
void ReadMetadataWithExiv2(const std::string& fileName, TIOParams& p, bool exif, bool iptc) {
    InitExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(fileName);
        if (!image.get()) return;
        image->readMetadata();
        if (exif && !image->exifData().empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, image->exifData());
            if (!blob.empty()) codec::TakeExif(std::string(blob.begin(), blob.end()), p);
        }
        if (iptc && !image->iptcData().empty()) {
            for (const auto& d : image->iptcData()) {
                TIEIPTCItem item;
                item.Record = int32_t(d.record());
                item.DataSet = int32_t(d.tag());
                // The buffer is sized to the dataset. Empty datasets are still added, with empty
                // data.
                std::string data(size_t(d.size()), '\0');
                if (d.size() > 0) d.copy(reinterpret_cast<Exiv2::byte*>(data.data()), Exiv2::bigEndian);
                item.Data = std::move(data);
                p.IPTC_Info.push_back(std::move(item));
            }
        }
    } catch (const std::exception&) {
        // Metadata is a bonus: a file exiv2 cannot parse still shows its pixels.
    }
}

// The match is exact and case-sensitive, so ".JPG" gives false.
bool CanEmbedMetadata(const std::string& e) {
    return e == ".jpg" || e == ".jpeg" || e == ".jpe" || e == ".jfif" || e == ".png" || e == ".tif" ||
           e == ".tiff" || e == ".jp2" || e == ".psd";
}

namespace {

// IFD0 tags that describe the pixels of the file they sit in: the written
// file has its own, so the source's must not travel.
bool IsImageStructureTag(uint16_t tag) {
    // Only the listed tags return true. Any other tag in the Image group is kept.
    switch (tag) {
        case 0x00FE: case 0x00FF: case 0x0100: case 0x0101: case 0x0102: case 0x0103: case 0x0106:
        case 0x0107: case 0x0108: case 0x0109: case 0x010A: case 0x0111: case 0x0115: case 0x0116:
        case 0x0117: case 0x0118: case 0x0119: case 0x011C: case 0x0122: case 0x0123: case 0x013D:
        case 0x0140: case 0x0142: case 0x0143: case 0x0144: case 0x0145: case 0x014A: case 0x0152:
        case 0x0153: case 0x0154: case 0x0155: case 0x015B: case 0x0200: case 0x0201: case 0x0202:
        case 0x0203: case 0x0205: case 0x0206: case 0x0207: case 0x0208: case 0x0209: case 0x0211:
        case 0x0212: case 0x0213: case 0x0214: case 0x828D: case 0x828E: case 0x8773: case 0x02BC:
        case 0x83BB: case 0x8649: case 0x014C: case 0x014D: case 0x014E: case 0x0150: case 0x0151:
        case 0xC612: case 0xC613: case 0xC614: case 0xC615: case 0xC616: case 0xC617: case 0xC618:
        case 0xC619: case 0xC61A: case 0xC61B: case 0xC61C: case 0xC61D: case 0xC61E: case 0xC61F:
        case 0xC620: case 0xC621: case 0xC622: case 0xC623: case 0xC624: case 0xC625: case 0xC626:
        case 0xC627: case 0xC628: case 0xC629: case 0xC62A: case 0xC62B: case 0xC62C: case 0xC62D:
        case 0xC62E: case 0xC62F: case 0xC630: case 0xC631: case 0xC632: case 0xC634: case 0xC635:
            return true;
        default:
            return false;
    }
}

// Groups that belong to other images of the source file (thumbnails,
// previews, RAW sub-images) or to its container.
bool IsOtherImageGroup(const std::string& group) {
    // rfind(prefix, 0) == 0 is a prefix test, so "SubImage1" and "SubThumb2" match.
    return group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0 ||
           group == "Image2" || group == "Image3" || group == "MpfInfo" || group == "PanasonicRaw";
}

// Changes an existing key only; a key that is absent is not added.
void SetIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end()) it->setValue(value);
}

void EraseGps(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    for (auto it = exif.begin(); it != exif.end();)
        it = it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag" ? exif.erase(it) : std::next(it);
    for (auto it = xmp.begin(); it != xmp.end();)
        it = it->key().rfind("Xmp.exif.GPS", 0) == 0 ? xmp.erase(it) : std::next(it);
}

// Big-endian read of four bytes starting at at, which must lie inside s. Bytes 00 00 01 2C give
// 300.
uint32_t BE32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// The four bytes at at must already exist; the most significant byte is written first.
void PutBE32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// exiv2 writes no profile into PSD: the ICC resource (0x040F) goes into the
// image resources section here, where exiv2 then keeps it.
void AddPsdIccResource(std::string& psd, const std::string& icc) {
    // Leaves psd unchanged unless it starts with "8BPS" and is at least 34 bytes long. The
    // colour-mode data length is read at offset 26, and the resources length follows that data.
    if (psd.size() < 34 || psd.compare(0, 4, "8BPS") != 0) return;
    const size_t modeLen = BE32(psd, 26);
    const size_t at = 30 + modeLen;  // the resources section's length
    // If the resources length runs past the buffer, nothing is inserted.
    if (at + 4 > psd.size() || BE32(psd, at) > psd.size() - at - 4) return;
    // Eight fixed bytes (signature, id and two zero bytes), then a four-byte size patched in at
    // offset 8. An odd-sized profile gets one pad byte.
    std::string res("8BIM\x04\x0F\0\0", 8);
    res.append(4, '\0');
    PutBE32(res, 8, uint32_t(icc.size()));
    res += icc;
    if (icc.size() & 1) res += '\0';
    const uint32_t len = BE32(psd, at);
    // The resource is appended at the end of the section, which then grows by its size. For
    // example, len 1000 with a 3144-byte profile becomes 1000 + 12 + 3144 = 4156.
    psd.insert(at + 4 + len, res);
    PutBE32(psd, at, uint32_t(len + res.size()));
}

}  // namespace

namespace {

// What a written file gets: the source photo's metadata (when kept) under the
// output set's own, cleaned of what describes the source file's pixels, made
// upright and sized for the written image. withOutputExif takes the set's EXIF
// too, for writers that do not put it there themselves.
struct TCollected {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    // Raw profile bytes; an empty string means no profile.
    std::string icc;
    bool Empty() const { return exif.empty() && iptc.empty() && xmp.empty() && icc.empty(); }
};

TCollected Collect(const TMetadataSource& source, const TIOParams& output, int width, int height,
                   bool withOutputExif) {
    InitExiv2();
    TCollected c;
    // The output set's profile wins. The source's profile is taken only when the output set has
    // none.
    c.icc = output.OutputICCProfile;
    if (!source.file.empty()) {
        try {
            Exiv2::Image::AutoPtr src = Exiv2::ImageFactory::open(source.file);
            if (src.get()) {
                src->readMetadata();
                c.exif = src->exifData();
                c.iptc = src->iptcData();
                c.xmp = src->xmpData();
                if (c.icc.empty() && src->iccProfileDefined())
                    c.icc.assign(reinterpret_cast<const char*>(src->iccProfile()->pData_),
                                 size_t(src->iccProfile()->size_));
            }
        } catch (const std::exception&) {
            // A source exiv2 cannot read has no metadata to give; the image is still written.
            c.exif.clear();
            // Clearing drops anything that was copied before the failure.
            c.iptc.clear();
            c.xmp.clear();
        }
    }
    // The output set's own metadata wins over the source's.
    if (output.EXIF_HasEXIFData()) {
        // EXIF in the output set replaces all of the source's. Without withOutputExif it stays
        // empty, and a block that fails to decode also leaves it empty.
        c.exif.clear();
        if (withOutputExif) {
            const std::string block = output.MetaDataBlock();
            try {
                Exiv2::ExifParser::decode(c.exif, reinterpret_cast<const Exiv2::byte*>(block.data()),
                                          uint32_t(block.size()));
            } catch (const std::exception&) {
                c.exif.clear();
            }
        }
    }
    // Any IPTC item in the output set drops all of the source's IPTC; the items themselves are not
    // added here.
    if (!output.IPTC_Info.empty()) c.iptc.clear();

    if (!c.exif.empty()) {
        for (auto it = c.exif.begin(); it != c.exif.end();) {
            const bool drop = IsOtherImageGroup(it->groupName()) ||
                              (it->groupName() == "Image" && IsImageStructureTag(it->tag()));
            it = drop ? c.exif.erase(it) : std::next(it);
        }
        // Orientation is forced to 1, so readers do not rotate the written pixels a second time.
        c.exif["Exif.Image.Orientation"] = uint16_t(1);
        // Pixel dimensions are written only when the EXIF sub-IFD already has entries, so none is
        // created just for them.
        if (c.exif.findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion")) != c.exif.end() ||
            c.exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != c.exif.end()) {
            c.exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
            c.exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
        }
    }
    if (!c.xmp.empty()) {
        SetIfPresent(c.xmp, "Xmp.tiff.Orientation", "1");
        SetIfPresent(c.xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
        SetIfPresent(c.xmp, "Xmp.tiff.ImageLength", std::to_string(height));
        SetIfPresent(c.xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
        SetIfPresent(c.xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
    }
    // GPS is erased last, so no earlier step puts location data back.
    if (source.removeLocation) EraseGps(c.exif, c.xmp);
    return c;
}

// Writes the collected metadata into an encoded image that exiv2 can rewrite.
// IPTC only where the format holds it (withIptc).
void Rewrite(std::string& encoded, const TCollected& c, bool withIcc, bool withIptc) {
    try {
        // Opens the encoded bytes as an in-memory image. Any exiv2 failure becomes an
        // EIEException.
        Exiv2::Image::AutoPtr dst =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.data()), long(encoded.size()));
        if (!dst.get()) return;
        dst->readMetadata();
        // What the writer itself put there (the output set's) stays.
        if (!c.exif.empty()) dst->setExifData(c.exif);
        if (withIptc && !c.iptc.empty()) dst->setIptcData(c.iptc);
        if (!c.xmp.empty()) dst->setXmpData(c.xmp);
        if (withIcc && !c.icc.empty()) {
            Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(c.icc.data()), long(c.icc.size()));
            dst->setIccProfile(buf, false);
        }
        dst->writeMetadata();
        Exiv2::BasicIo& io = dst->io();
        // After writeMetadata the memory io holds the rewritten file. It is reopened and read
        // whole, then replaces encoded.
        if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
        Exiv2::DataBuf out = io.read(long(io.size()));
        io.close();
        encoded.assign(reinterpret_cast<const char*>(out.pData_), size_t(out.size_));
    } catch (const std::exception& e) {
        throw EIEException(std::string("Cannot write the photo's metadata: ") + e.what());
    }
}

}  // namespace

bool EmbedMetadata(std::string& encoded, const TMetadataSource& source, const TIOParams& output, int width,
                   int height) {
    // Returns false and leaves encoded untouched when there is no source file or nothing was
    // collected.
    if (source.file.empty()) return false;
    const TCollected c = Collect(source, output, width, height, false);
    if (c.Empty()) return false;

    // A buffer shorter than four bytes does not compare equal, so it is not treated as PSD.
    const bool psd = encoded.compare(0, 4, "8BPS") == 0;
    if (psd && !c.icc.empty()) {
        AddPsdIccResource(encoded, c.icc);
        if (c.exif.empty() && c.iptc.empty() && c.xmp.empty()) return true;
    }
    // PSD gets its profile only through AddPsdIccResource above, so exiv2 is told not to set one.
    Rewrite(encoded, c, !psd, true);
    return true;
}

bool HasMetadataToEmbed(const TMetadataSource& source, const TIOParams& output, int width, int height) {
    // Runs the same collection as EmbedMetadata, opening the source file again, so it predicts
    // whether that call embeds anything.
    return !source.file.empty() && !Collect(source, output, width, height, false).Empty();
}

TMetadataBlocks MetadataBlocks(const TMetadataSource& source, const TIOParams& output, int width, int height) {
    // Unlike EmbedMetadata, an empty source file is allowed: Collect skips reading the source and
    // still takes the output set's EXIF and profile.
    const TCollected c = Collect(source, output, width, height, true);
    TMetadataBlocks b;
    b.icc = c.icc;
    try {
        if (!c.exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, c.exif);
            b.exif.assign(blob.begin(), blob.end());
        }
        if (!c.xmp.empty()) {
            Exiv2::XmpData xmp = c.xmp;
            // Works on a copy because the encoder takes non-const data. A nonzero result leaves
            // the XMP empty.
            if (Exiv2::XmpParser::encode(b.xmp, xmp, Exiv2::XmpParser::useCompactFormat) != 0) b.xmp.clear();
        }
    } catch (const std::exception& e) {
        throw EIEException(std::string("Cannot write the photo's metadata: ") + e.what());
    }
    return b;
}

// Decodes the blocks made by MetadataBlocks and writes them with their profile. IPTC never travels
// this way.
void EmbedMetadataBlocks(std::string& encoded, const TMetadataBlocks& blocks) {
    if (blocks.Empty()) return;
    InitExiv2();
    TCollected c;
    try {
        if (!blocks.exif.empty())
            Exiv2::ExifParser::decode(c.exif, reinterpret_cast<const Exiv2::byte*>(blocks.exif.data()),
                                      uint32_t(blocks.exif.size()));
        if (!blocks.xmp.empty()) Exiv2::XmpParser::decode(c.xmp, blocks.xmp);
    } catch (const std::exception& e) {
        throw EIEException(std::string("Cannot write the photo's metadata: ") + e.what());
    }
    c.icc = blocks.icc;
    Rewrite(encoded, c, true, false);
}

void TakeIptcBlock(const std::string& block, TIOParams& p) {
    // A block that starts with "Photoshop 3.0" is read as image resources; any other block is read
    // as bare IPTC records.
    if (block.compare(0, 13, "Photoshop 3.0") == 0) {
        codec::TakeIptcResources(block, p);
        return;
    }
    codec::TakeIptcRecords(block, p);
}

}  // namespace tavelo

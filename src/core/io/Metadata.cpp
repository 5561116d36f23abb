// Metadata of files whose codec does not hand it over (camera RAW, TIFF,
// PNG, WebP ...) through exiv2, kept in the parameter set like JPEG's own.
#include <exiv2/exiv2.hpp>

#include <iterator>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/Metadata.h"

namespace tavelo {

namespace {
// exiv2 reports harmless oddities on stderr, which belongs to our own messages.
void QuietExiv2() {
    static const bool once = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)once;
}
}  // namespace

void ReadMetadataWithExiv2(const std::string& fileName, TIOParams& p, bool exif, bool iptc) {
    QuietExiv2();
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

bool CanEmbedMetadata(const std::string& e) {
    return e == ".jpg" || e == ".jpeg" || e == ".jpe" || e == ".jfif" || e == ".png" || e == ".tif" ||
           e == ".tiff" || e == ".jp2" || e == ".psd";
}

namespace {

// IFD0 tags that describe the pixels of the file they sit in: the written
// file has its own, so the source's must not travel.
bool IsImageStructureTag(uint16_t tag) {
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
    return group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0 ||
           group == "Image2" || group == "Image3" || group == "MpfInfo" || group == "PanasonicRaw";
}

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

uint32_t BE32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

void PutBE32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// exiv2 writes no profile into PSD: the ICC resource (0x040F) goes into the
// image resources section here, where exiv2 then keeps it.
void AddPsdIccResource(std::string& psd, const std::string& icc) {
    if (psd.size() < 34 || psd.compare(0, 4, "8BPS") != 0) return;
    const size_t modeLen = BE32(psd, 26);
    const size_t at = 30 + modeLen;  // the resources section's length
    if (at + 4 > psd.size() || BE32(psd, at) > psd.size() - at - 4) return;
    std::string res("8BIM\x04\x0F\0\0", 8);
    res.append(4, '\0');
    PutBE32(res, 8, uint32_t(icc.size()));
    res += icc;
    if (icc.size() & 1) res += '\0';
    const uint32_t len = BE32(psd, at);
    psd.insert(at + 4 + len, res);
    PutBE32(psd, at, uint32_t(len + res.size()));
}

}  // namespace

bool EmbedMetadata(std::string& encoded, const TMetadataSource& source, const TIOParams& output, int width,
                   int height) {
    if (source.file.empty()) return false;
    QuietExiv2();
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string icc = output.OutputICCProfile;
    try {
        Exiv2::Image::AutoPtr src = Exiv2::ImageFactory::open(source.file);
        if (src.get()) {
            src->readMetadata();
            exif = src->exifData();
            iptc = src->iptcData();
            xmp = src->xmpData();
            if (icc.empty() && src->iccProfileDefined())
                icc.assign(reinterpret_cast<const char*>(src->iccProfile()->pData_),
                           size_t(src->iccProfile()->size_));
        }
    } catch (const std::exception&) {
        // A source exiv2 cannot read has no metadata to give; the image is still written.
        exif.clear();
        iptc.clear();
        xmp.clear();
    }
    // The output set's own metadata wins over the source's.
    if (output.EXIF_HasEXIFData()) exif.clear();
    if (!output.IPTC_Info.empty()) iptc.clear();

    if (!exif.empty()) {
        for (auto it = exif.begin(); it != exif.end();) {
            const bool drop = IsOtherImageGroup(it->groupName()) ||
                              (it->groupName() == "Image" && IsImageStructureTag(it->tag()));
            it = drop ? exif.erase(it) : std::next(it);
        }
        exif["Exif.Image.Orientation"] = uint16_t(1);
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion")) != exif.end() ||
            exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
        }
    }
    if (!xmp.empty()) {
        SetIfPresent(xmp, "Xmp.tiff.Orientation", "1");
        SetIfPresent(xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
        SetIfPresent(xmp, "Xmp.tiff.ImageLength", std::to_string(height));
        SetIfPresent(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
        SetIfPresent(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
    }
    if (source.removeLocation) EraseGps(exif, xmp);
    if (exif.empty() && iptc.empty() && xmp.empty() && icc.empty()) return false;

    const bool psd = encoded.compare(0, 4, "8BPS") == 0;
    if (psd && !icc.empty()) {
        AddPsdIccResource(encoded, icc);
        if (exif.empty() && iptc.empty() && xmp.empty()) return true;
    }
    try {
        Exiv2::Image::AutoPtr dst =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.data()), long(encoded.size()));
        if (!dst.get()) return false;
        dst->readMetadata();
        // What the writer itself put there (the output set's) stays.
        if (!exif.empty()) dst->setExifData(exif);
        if (!iptc.empty()) dst->setIptcData(iptc);
        if (!xmp.empty()) dst->setXmpData(xmp);
        if (!icc.empty() && !psd) {
            Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(icc.data()), long(icc.size()));
            dst->setIccProfile(buf, false);
        }
        dst->writeMetadata();
        Exiv2::BasicIo& io = dst->io();
        if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
        Exiv2::DataBuf out = io.read(long(io.size()));
        io.close();
        encoded.assign(reinterpret_cast<const char*>(out.pData_), size_t(out.size_));
        return true;
    } catch (const std::exception& e) {
        throw EIEException(std::string("Cannot write the photo's metadata: ") + e.what());
    }
}

void TakeIptcBlock(const std::string& block, TIOParams& p) {
    if (block.compare(0, 13, "Photoshop 3.0") == 0) {
        codec::TakeIptcResources(block, p);
        return;
    }
    codec::TakeIptcRecords(block, p);
}

}  // namespace tavelo

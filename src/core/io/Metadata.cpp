// Metadata of files whose codec does not hand it over (camera RAW, TIFF,
// PNG, WebP ...) through exiv2, kept in the parameter set like JPEG's own.
#include <exiv2/exiv2.hpp>

#include "core/io/Codecs.h"
#include "core/io/Metadata.h"

namespace tavelo {

void ReadMetadataWithExiv2(const std::string& fileName, TIOParams& p, bool exif, bool iptc) {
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

void TakeIptcBlock(const std::string& block, TIOParams& p) {
    if (block.compare(0, 13, "Photoshop 3.0") == 0) {
        codec::TakeIptcResources(block, p);
        return;
    }
    codec::TakeIptcRecords(block, p);
}

}  // namespace tavelo

// DICOM through DCMTK: any image it decodes (JPEG, JPEG-LS and RLE compressed
// too, JPEG 2000 through our own reader) is read with its window; writing makes
// an RGB Secondary Capture image.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {
// Runs once per process through call_once, so concurrent readers register DCMTK's JPEG, JPEG-LS
// and RLE decoders only once. ReadDicom calls it before loading, so DicomImage can decompress
// those transfer syntaxes.
void InitDcmtk() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Its warnings about damaged files would go to stderr; failures reach the caller as exceptions.
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    });
}

[[noreturn]] void Damaged() { throw EIEException(std::string("DICOM: ") + codec::kDamagedMessage); }

// Only these four syntaxes go through DecodeJpeg2000Frame; other encapsulated data is left to the
// registered decoders.
bool IsJpeg2000(E_TransferSyntax x) {
    return x == EXS_JPEG2000LosslessOnly || x == EXS_JPEG2000 || x == EXS_JPEG2000MulticomponentLosslessOnly ||
           x == EXS_JPEG2000Multicomponent;
}

// DCMTK has no JPEG 2000 decoder of its own: the first frame's codestream is
// decoded here and put back as plain pixel data with the description to match.
void DecodeJpeg2000Frame(DcmDataset& ds, E_TransferSyntax xfer) {
    DcmElement* el = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, el).bad() || !el) Damaged();
    DcmPixelSequence* seq = nullptr;
    if (static_cast<DcmPixelData*>(el)->getEncapsulatedRepresentation(xfer, nullptr, seq).bad() || !seq) Damaged();
    std::string code;
    // Fragments are joined until the data so far ends a frame. With fragments ending "... FF" and
    // "D9 00", the joined data ends FF D9 00 after the second, and the loop stops.
    for (unsigned long i = 1; i < seq->card(); ++i) {  // item 0 is the offset table
        DcmPixelItem* item = nullptr;
        Uint8* bytes = nullptr;
        if (seq->getItem(item, i).bad() || !item || item->getUint8Array(bytes).bad()) Damaged();
        // A null array is an empty item: nothing is appended.
        if (bytes) code.append(reinterpret_cast<const char*>(bytes), item->getLength());
        // A frame ends with its codestream's end marker (fragments may pad with one zero).
        const size_t n = code.size();
        const std::string end("\xFF\xD9", 2), padded("\xFF\xD9\0", 3);
        if ((n >= 2 && code.compare(n - 2, 2, end) == 0) || (n >= 3 && code.compare(n - 3, 3, padded) == 0)) break;
    }
    TJ2kSamples s;
    DecodeJ2kSamples(code, s);
    // Rows and Columns are 16-bit tags, so a larger decoded size cannot be written back.
    if (s.width > 65535 || s.height > 65535) Damaged();
    const size_t count = s.samples.size();
    if (s.precision > 8) {
        std::vector<Uint16> v(count);
        // Negative signed samples keep their two's-complement low bits; PixelRepresentation 1
        // below tells DCMTK to read them as signed.
        for (size_t i = 0; i < count; ++i) v[i] = Uint16(s.samples[i]);
        ds.putAndInsertUint16Array(DCM_PixelData, v.data(), static_cast<unsigned long>(count));
    } else {
        // Element values must have even length: 9 samples of a 3x3 grey frame are stored in 10
        // bytes, the last one zero.
        std::vector<Uint8> v(count + (count & 1));
        for (size_t i = 0; i < count; ++i) v[i] = Uint8(s.samples[i]);
        ds.putAndInsertUint8Array(DCM_PixelData, v.data(), static_cast<unsigned long>(v.size()));
    }
    ds.putAndInsertUint16(DCM_Rows, Uint16(s.height));
    ds.putAndInsertUint16(DCM_Columns, Uint16(s.width));
    ds.putAndInsertUint16(DCM_SamplesPerPixel, Uint16(s.components));
    ds.putAndInsertUint16(DCM_BitsAllocated, s.precision > 8 ? 16 : 8);
    ds.putAndInsertUint16(DCM_BitsStored, Uint16(s.precision));
    ds.putAndInsertUint16(DCM_HighBit, Uint16(s.precision - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, s.isSigned ? 1 : 0);
    // The dataset now holds only the decoded first frame; ReadDicom reads the original frame count
    // before calling this.
    ds.putAndInsertString(DCM_NumberOfFrames, "1");
    if (s.components == 3) {
        // The decoder has undone the colour transform (YBR_RCT / YBR_ICT).
        ds.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    }
}

}  // namespace

void ReadDicom(const std::string& file, TIEBitmap& bmp, TIOParams& p) {
    InitDcmtk();
    DcmFileFormat ff;
    OFCondition st = ff.loadFile(file.c_str());
    if (st.bad()) throw EIEException("DICOM: " + std::string(st.text()));
    DcmDataset* ds = ff.getDataset();
    Uint16 rows = 0, cols = 0;
    ds->findAndGetUint16(DCM_Rows, rows);
    ds->findAndGetUint16(DCM_Columns, cols);
    // Rows and Columns stay 0 when absent; they are checked before the pixel length below is
    // computed from them.
    CheckImageSize(cols, rows);
    E_TransferSyntax xfer = ds->getOriginalXfer();
    Sint32 frames = 0;
    const DcmXfer x(xfer);
    DcmElement* pixels = nullptr;
    if (ds->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels)
        throw EIEException("DICOM: the file holds no image");
    if (!x.isEncapsulated()) {
        // Plain pixel data must hold at least the first frame the header describes.
        Uint16 bitsAllocated = 0, spp = 1;
        ds->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
        ds->findAndGetUint16(DCM_SamplesPerPixel, spp);
        // Worked example: 512 x 512, one sample, 16 bits allocated gives (512*512*16+7)/8 = 524288
        // bytes. A SamplesPerPixel of 0 counts as 1.
        const uint64_t need = (uint64_t(rows) * cols * std::max<Uint16>(spp, 1) * bitsAllocated + 7) / 8;
        if (pixels->getLength() < need) Damaged();
    } else if (IsJpeg2000(xfer)) {
        // Read before the dataset is rewritten, because DecodeJpeg2000Frame sets NumberOfFrames to
        // 1.
        ds->findAndGetSint32(DCM_NumberOfFrames, frames);
        DecodeJpeg2000Frame(*ds, xfer);  // the first frame only
        // The replaced pixel data is uncompressed, so DicomImage must treat it as explicit little
        // endian.
        xfer = EXS_LittleEndianExplicit;
    }
    DicomImage di(&ff, xfer, CIF_MayDetachPixelData);
    if (di.getStatus() != EIS_Normal) {
        // Uses the original syntax, since xfer may have been replaced. For compressed data other
        // than JPEG 2000, the message names the syntax.
        if (x.isEncapsulated() && !IsJpeg2000(ds->getOriginalXfer()))
            throw EIEException(std::string("DICOM: images compressed as ") + x.getXferName() +
                               " are not supported, or the data is damaged");
        throw EIEException(std::string("DICOM: ") + DicomImage::getString(di.getStatus()));
    }
    const unsigned long w = di.getWidth(), h = di.getHeight();
    CheckImageSize(int64_t(w), int64_t(h));
    const bool mono = di.isMonochrome();
    if (mono) {
        Float64 c = 0, wd = 0;
        if (ds->findAndGetFloat64(DCM_WindowCenter, c).good() && ds->findAndGetFloat64(DCM_WindowWidth, wd).good() &&
            wd > 0) {
            // The caller's offset shifts only the window used for display. p keeps the centre from
            // the file.
            di.setWindow(c + p.DICOM_WindowCenterOffset, wd);
            p.DICOM_WindowCenter = c;
            p.DICOM_WindowWidth = wd;
        } else {
            // Without both window values, or with a width of 0 or less, the window spans the pixel
            // data's minimum to maximum.
            di.setMinMaxWindow();
        }
    }
    Float64 v;
    if (ds->findAndGetFloat64(DCM_RescaleIntercept, v).good()) p.DICOM_RescaleIntercept = v;
    if (ds->findAndGetFloat64(DCM_RescaleSlope, v).good()) p.DICOM_RescaleSlope = v;
    // 8 bits per sample, first frame only, colour samples interleaved, which matches the (y*w+x)*3
    // indexing below.
    const void* out = di.getOutputData(8, 0, 0);
    if (!out) throw EIEException("DICOM: the pixel data cannot be decoded");
    const uint8_t* src = static_cast<const uint8_t*>(out);
    bmp.Allocate(int32_t(w), int32_t(h));
    for (unsigned long y = 0; y < h; ++y) {
        TRGB* d = bmp.Row(int32_t(y));
        for (unsigned long x = 0; x < w; ++x) {
            if (mono) {
                // Monochrome output has one byte per pixel, repeated into all three channels.
                const uint8_t g = src[y * w + x];
                d[x] = TRGB{g, g, g};
            } else {
                const uint8_t* s = &src[(y * w + x) * 3];
                d[x] = CreateRGB(s[0], s[1], s[2]);
            }
        }
    }
    Uint16 bits = 8, spp = 1;
    ds->findAndGetUint16(DCM_BitsStored, bits);
    ds->findAndGetUint16(DCM_SamplesPerPixel, spp);
    // Taken from the dataset after any JPEG 2000 rewrite; 8 and 1 remain when the tags are absent.
    p.BitsPerSample = bits;
    p.SamplesPerPixel = spp;
    // The JPEG 2000 path's original frame count wins when positive; otherwise DicomImage's count
    // is used.
    p.ImageCount = frames > 0 ? int32_t(frames) : int32_t(di.getFrameCount());
    p.DICOM_ContainsImage = true;
}

void WriteDicom(const std::string& file, const TIEBitmap& bmp, const TIOParams&) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    // Rows and Columns are 16-bit tags.
    if (w > 65535 || h > 65535) throw EIEException("DICOM: the image is too large for this format");
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    // One buffer serves all three UIDs; each value is stored in the dataset before the next call
    // overwrites it.
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    ds->putAndInsertString(DCM_Modality, "OT");
    ds->putAndInsertString(DCM_ConversionType, "WSD");
    // The identifying patient tags are written empty.
    ds->putAndInsertString(DCM_PatientName, "");
    ds->putAndInsertString(DCM_PatientID, "");
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 3);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    ds->putAndInsertUint16(DCM_Rows, Uint16(h));
    ds->putAndInsertUint16(DCM_Columns, Uint16(w));
    ds->putAndInsertUint16(DCM_BitsAllocated, 8);
    ds->putAndInsertUint16(DCM_BitsStored, 8);
    ds->putAndInsertUint16(DCM_HighBit, 7);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    // An odd byte count gets one zero pad byte to keep the element length even.
    std::vector<Uint8> px(size_t(w) * size_t(h) * 3 + ((size_t(w) * size_t(h) * 3) & 1));
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* s = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            Uint8* d = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // Samples are stored red, green, blue per pixel, as PhotometricInterpretation RGB with
            // PlanarConfiguration 0 declares.
            d[0] = s[x].r;
            d[1] = s[x].g;
            d[2] = s[x].b;
        }
    }
    ds->putAndInsertUint8Array(DCM_PixelData, px.data(), static_cast<unsigned long>(px.size()));
    // Saved uncompressed as explicit little endian.
    const OFCondition st = ff.saveFile(file.c_str(), EXS_LittleEndianExplicit);
    if (st.bad()) throw EIEException("Cannot write \"" + file + "\": " + std::string(st.text()));
}

}  // namespace tavelo::codec

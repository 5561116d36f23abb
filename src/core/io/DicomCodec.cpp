// DICOM through DCMTK: any image it decodes (JPEG-compressed too) is read with
// its window; writing makes an RGB Secondary Capture image.
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {
void InitDcmtk() {
    static std::once_flag once;
    std::call_once(once, [] { DJDecoderRegistration::registerCodecs(); });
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
    CheckImageSize(cols, rows);
    DicomImage di(&ff, ds->getOriginalXfer(), CIF_MayDetachPixelData);
    if (di.getStatus() != EIS_Normal) throw EIEException(std::string("DICOM: ") + DicomImage::getString(di.getStatus()));
    const unsigned long w = di.getWidth(), h = di.getHeight();
    CheckImageSize(int64_t(w), int64_t(h));
    const bool mono = di.isMonochrome();
    if (mono) {
        Float64 c = 0, wd = 0;
        if (ds->findAndGetFloat64(DCM_WindowCenter, c).good() && ds->findAndGetFloat64(DCM_WindowWidth, wd).good() &&
            wd > 0) {
            di.setWindow(c + p.DICOM_WindowCenterOffset, wd);
            p.DICOM_WindowCenter = c;
            p.DICOM_WindowWidth = wd;
        } else {
            di.setMinMaxWindow();
        }
    }
    Float64 v;
    if (ds->findAndGetFloat64(DCM_RescaleIntercept, v).good()) p.DICOM_RescaleIntercept = v;
    if (ds->findAndGetFloat64(DCM_RescaleSlope, v).good()) p.DICOM_RescaleSlope = v;
    const void* out = di.getOutputData(8, 0, 0);
    if (!out) throw EIEException("DICOM: the pixel data cannot be decoded");
    const uint8_t* src = static_cast<const uint8_t*>(out);
    bmp.Allocate(int32_t(w), int32_t(h));
    for (unsigned long y = 0; y < h; ++y) {
        TRGB* d = bmp.Row(int32_t(y));
        for (unsigned long x = 0; x < w; ++x) {
            if (mono) {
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
    p.BitsPerSample = bits;
    p.SamplesPerPixel = spp;
    p.ImageCount = int32_t(di.getFrameCount());
    p.DICOM_ContainsImage = true;
}

void WriteDicom(const std::string& file, const TIEBitmap& bmp, const TIOParams&) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    if (w > 65535 || h > 65535) throw EIEException("DICOM: the image is too large for this format");
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    ds->putAndInsertString(DCM_Modality, "OT");
    ds->putAndInsertString(DCM_ConversionType, "WSD");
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
    std::vector<Uint8> px(size_t(w) * size_t(h) * 3 + ((size_t(w) * size_t(h) * 3) & 1));
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* s = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            Uint8* d = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            d[0] = s[x].r;
            d[1] = s[x].g;
            d[2] = s[x].b;
        }
    }
    ds->putAndInsertUint8Array(DCM_PixelData, px.data(), static_cast<unsigned long>(px.size()));
    const OFCondition st = ff.saveFile(file.c_str(), EXS_LittleEndianExplicit);
    if (st.bad()) throw EIEException("Cannot write \"" + file + "\": " + std::string(st.text()));
}

}  // namespace tavelo::codec

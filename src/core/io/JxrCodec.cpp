// HD Photo (JPEG XR) through jxrlib.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <JXRGlue.h>
}
// jxrlib's headers define names that collide with the standard library.
#undef min
#undef max

#include "core/base/EIEException.h"
#include "core/base/Rounding.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"
#include "core/io/TiffTags.h"

namespace tavelo::codec {

namespace {

[[noreturn]] void JxrFail(const std::string& what, ERR err) {
    throw EIEException("HD Photo: " + what + " (error " + std::to_string(int(err)) + ")");
}

// Quantisers per channel (Y, U, V, then their high-pass bands), the reference
// encoder's tables optimised for PSNR: rows from quality 0 up in tenths.
constexpr uint8_t kQps420[11][6] = {
    {66, 65, 70, 72, 72, 77}, {59, 58, 63, 64, 63, 68}, {52, 51, 57, 56, 56, 61}, {48, 48, 54, 51, 50, 55},
    {43, 44, 48, 46, 46, 49}, {37, 37, 42, 38, 38, 43}, {26, 28, 31, 27, 28, 31}, {16, 17, 22, 16, 17, 21},
    {10, 11, 13, 10, 10, 13}, {5, 5, 6, 5, 5, 6},     {2, 2, 3, 2, 2, 2}};
constexpr uint8_t kQps444[12][6] = {
    {67, 79, 86, 72, 90, 98}, {59, 74, 80, 64, 83, 89}, {53, 68, 75, 57, 76, 83}, {49, 64, 71, 53, 70, 77},
    {45, 60, 67, 48, 67, 74}, {40, 56, 62, 42, 59, 66}, {33, 49, 55, 35, 51, 58}, {27, 44, 49, 28, 45, 50},
    {20, 36, 42, 20, 38, 44}, {13, 27, 34, 13, 28, 34}, {7, 17, 21, 8, 17, 21},   {2, 5, 6, 2, 5, 6}};

}  // namespace

HdpQuantisers HdpQuantisersFor(float quality, bool subsampled) {
    // The reference arithmetic, in single precision, rounding halves up: above 0.8
    // the 4:4:4 scale is stretched so that its last rows are reached.
    float q = std::clamp(quality, 0.0f, 0.999f);
    if (!subsampled && q > 0.8f) q = 0.8f + (q - 0.8f) * 1.5f;
    const int qi = int(10.f * q);
    const float qf = 10.f * q - float(qi);
    const uint8_t* lo = subsampled ? kQps420[qi] : kQps444[qi];
    const uint8_t* hi = subsampled ? kQps420[std::min(qi + 1, 10)] : kQps444[qi + 1];
    HdpQuantisers r;
    for (int c = 0; c < 6; ++c) r.q[c] = uint8_t(0.5f + float(lo[c]) * (1.f - qf) + float(hi[c]) * qf);
    return r;
}

namespace {

// The container's first directory keeps only the tags the decoder needs: the
// library reports any other tag on the standard error and mishandles some
// metadata types, and the metadata is read separately. Returns the container's
// transformation (0 when absent).
int KeepImageTags(std::string& data) {
    if (data.size() < 8 || data.compare(0, 3, "II\xBC") != 0) throw EIEException("HD Photo: not an HD Photo file");
    const size_t at = TiffUInt32(data, 4);
    if (at > data.size() || data.size() - at < 2) throw EIEException(std::string("HD Photo: ") + codec::kDamagedMessage);
    const size_t n = TiffUInt16(data, at);
    if ((data.size() - at - 2) / 12 < n) throw EIEException(std::string("HD Photo: ") + codec::kDamagedMessage);
    size_t kept = 0;
    int transformation = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t e = at + 2 + 12 * i;
        const uint16_t tag = TiffUInt16(data, e);
        if (tag == 0xBC02) {
            transformation = TiffUInt16(data, e + 2) == 3 ? TiffUInt16(data, e + 8) : int(TiffUInt32(data, e + 8));
            continue;  // applied here, after decoding
        }
        const bool image = (tag >= 0xBC01 && tag <= 0xBC04) || (tag >= 0xBC80 && tag <= 0xBC83) ||
                           (tag >= 0xBCC0 && tag <= 0xBCC5) || tag == 0x8773;
        if (!image) continue;
        if (kept != i) data.replace(at + 2 + 12 * kept, 12, data, e, 12);
        ++kept;
    }
    data[at] = char(kept & 255);
    data[at + 1] = char(kept >> 8);
    return transformation;
}

// The container's transformation (flips, then a quarter turn clockwise) as an EXIF orientation.
int OrientationOf(int transformation) {
    static const int kExif[8] = {1, 4, 2, 3, 6, 7, 5, 8};
    return transformation >= 0 && transformation < 8 ? kExif[transformation] : 1;
}

}  // namespace

void ReadJxr(std::string data, TIEBitmap& bmp, TIOParams& p) {
    const int transformation = KeepImageTags(data);
    PKCodecFactory* factory = nullptr;
    ERR err = PKCreateCodecFactory(&factory, WMP_SDK_VERSION);
    if (Failed(err)) JxrFail("the codec could not be started", err);
    PKImageDecode* decoder = nullptr;
    PKFormatConverter* conv = nullptr;
    struct WMPStream* stream = nullptr;
    struct Cleanup {
        PKCodecFactory*& f;
        PKImageDecode*& d;
        PKFormatConverter*& c;
        struct WMPStream*& s;
        ~Cleanup() {
            // The converter does not own the decoder, nor the decoder a stream it was given.
            if (c) c->Release(&c);
            if (d) d->Release(&d);
            if (s) s->Close(&s);
            if (f) f->Release(&f);
        }
    } cleanup{factory, decoder, conv, stream};
    err = CreateWS_Memory(&stream, data.data(), data.size());
    if (!Failed(err)) err = factory->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&decoder));
    if (Failed(err)) JxrFail("the codec could not be started", err);
    err = decoder->Initialize(decoder, stream);
    if (Failed(err)) JxrFail("the file cannot be read", err);
    I32 w = 0, h = 0;
    decoder->GetSize(decoder, &w, &h);
    PKPixelFormatGUID format;
    decoder->GetPixelFormat(decoder, &format);
    PKPixelInfo pi;
    pi.pGUIDPixFmt = &format;
    if (Failed(PixelFormatLookup(&pi, LOOKUP_FORWARD))) JxrFail("the pixel format is not known", WMP_errUnsupportedFormat);
    const bool alpha = (pi.grBit & PK_pixfmtHasAlpha) != 0;
    CheckImageSize(w, h, alpha ? 4 : 3);
    Float rx = 0, ry = 0;
    decoder->GetResolution(decoder, &rx, &ry);
    if (alpha) decoder->WMP.wmiSCP.uAlphaMode = 2;  // colour and alpha

    // Unsigned 8- and 16-bit grey and RGB(A) are copied as stored; the other formats
    // go through the library's converter to 8-bit RGB.
    const bool integer = pi.uSampleFormat == 1 && (pi.bdBitDepth == BD_8 || pi.bdBitDepth == BD_16) &&
                         (pi.cfColorFormat == Y_ONLY || pi.cfColorFormat == CF_RGB);
    const size_t unitBytes = integer ? pi.cbitUnit / 8 : 3;
    // The converter works in place: rows must hold the stored format too.
    const size_t stride = (size_t(w) * std::max<size_t>(unitBytes, (pi.cbitUnit + 7) / 8) + 3) & ~size_t(3);
    std::vector<U8> buf(stride * size_t(h));
    PKRect rc = {0, 0, w, h};
    if (integer) {
        err = decoder->Copy(decoder, &rc, buf.data(), U32(stride));
    } else {
        err = factory->CreateFormatConverter(&conv);
        if (!Failed(err)) err = conv->Initialize(conv, decoder, nullptr, GUID_PKPixelFormat24bppRGB);
        if (Failed(err)) JxrFail("the pixel format is not supported", err);
        err = conv->Copy(conv, &rc, buf.data(), U32(stride));
    }
    if (Failed(err)) JxrFail("the image data is damaged", err);

    bmp.RemoveAlpha();
    bmp.Allocate(w, h);
    if (alpha && integer) bmp.EnsureAlpha();
    const bool wide = integer && pi.bdBitDepth == BD_16;
    const size_t channels = integer ? pi.cChannel : 3;
    const bool bgr = integer && (pi.grBit & PK_pixfmtBGR) != 0;
    for (I32 y = 0; y < h; ++y) {
        const U8* row = &buf[size_t(y) * stride];
        TRGB* d = bmp.Row(y);
        uint8_t* a = bmp.HasAlpha() ? bmp.AlphaRow(y) : nullptr;
        for (I32 x = 0; x < w; ++x) {
            const U8* px = row + size_t(x) * unitBytes;
            // 16-bit samples to 8 bits, rounded to nearest (no ties: 65535 is odd).
            auto at = [&](size_t c) -> uint8_t {
                if (!wide) return px[c];
                uint16_t v;
                std::memcpy(&v, px + 2 * c, 2);
                return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
            };
            if (channels < 3) {
                const uint8_t g = at(0);
                d[x] = TRGB{g, g, g};
            } else {
                d[x] = bgr ? TRGB{at(0), at(1), at(2)} : CreateRGB(at(0), at(1), at(2));
            }
            if (a) a[x] = at(channels - 1);
        }
    }
    ApplyOrientation(bmp, OrientationOf(transformation));
    p.DpiX = Round32(rx);
    p.DpiY = Round32(ry);
    p.BitsPerSample = integer && wide ? 16 : 8;
    p.SamplesPerPixel = int32_t(channels);
    p.OriginalWidth = bmp.Width();
    p.OriginalHeight = bmp.Height();
}

void WriteJxr(const std::string& file, const TIEBitmap& bmp, const TIOParams& p) {
    PKFactory* factory = nullptr;
    PKCodecFactory* codecs = nullptr;
    PKImageEncode* encoder = nullptr;
    struct WMPStream* stream = nullptr;
    struct Cleanup {
        PKFactory*& f;
        PKCodecFactory*& c;
        PKImageEncode*& e;
        struct WMPStream*& s;
        ~Cleanup() {
            if (e) e->Release(&e);  // closes the stream too
            else if (s) s->Close(&s);
            if (c) c->Release(&c);
            if (f) f->Release(&f);
        }
    } cleanup{factory, codecs, encoder, stream};
    ERR err = PKCreateFactory(&factory, PK_SDK_VERSION);
    if (!Failed(err)) err = PKCreateCodecFactory(&codecs, WMP_SDK_VERSION);
    if (!Failed(err)) err = codecs->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder));
    if (Failed(err)) JxrFail("the encoder could not be started", err);
    err = factory->CreateStreamFromFilename(&stream, file.c_str(), "wb");
    if (Failed(err)) throw EIEException("Cannot create \"" + file + "\"");

    CWMIStrCodecParam scp;
    std::memset(&scp, 0, sizeof scp);
    const bool lossless = p.HDP_Lossless || p.HDP_ImageQuality >= 1.0;
    // Quality as the format's reference encoder maps it for 8-bit colour: 4:2:0
    // and two overlap levels below 0.5, 4:4:4 and one level from there.
    const float q = float(std::clamp(p.HDP_ImageQuality, 0.0, 1.0));
    const bool sub = !lossless && q < 0.5f;
    scp.bVerbose = FALSE;
    scp.cfColorFormat = sub ? YUV_420 : YUV_444;
    scp.bdBitDepth = BD_LONG;
    scp.bfBitstreamFormat = FREQUENCY;
    scp.bProgressiveMode = TRUE;
    // Two overlap levels need at least two macroblocks across.
    scp.olOverlap = sub && bmp.Width() >= 2 * 16 ? OL_TWO : OL_ONE;
    scp.cNumOfSliceMinus1H = scp.cNumOfSliceMinus1V = 0;
    scp.sbSubband = SB_ALL;
    scp.uAlphaMode = 0;
    scp.uiDefaultQPIndex = 1;
    err = encoder->Initialize(encoder, stream, &scp, sizeof scp);
    if (Failed(err)) JxrFail("the encoder rejected its settings", err);
    stream = nullptr;  // owned by the encoder from here on
    if (!lossless) {
        const HdpQuantisers qp = HdpQuantisersFor(q, scp.cfColorFormat == YUV_420);
        CWMIStrCodecParam& set = encoder->WMP.wmiSCP;
        set.uiDefaultQPIndex = qp.q[0];
        set.uiDefaultQPIndexU = qp.q[1];
        set.uiDefaultQPIndexV = qp.q[2];
        set.uiDefaultQPIndexYHP = qp.q[3];
        set.uiDefaultQPIndexUHP = qp.q[4];
        set.uiDefaultQPIndexVHP = qp.q[5];
    }
    err = encoder->SetPixelFormat(encoder, GUID_PKPixelFormat24bppRGB);
    if (!Failed(err)) err = encoder->SetSize(encoder, bmp.Width(), bmp.Height());
    if (!Failed(err))
        err = encoder->SetResolution(encoder, Float(p.DpiX > 0 ? p.DpiX : 96), Float(p.DpiY > 0 ? p.DpiY : 96));
    if (Failed(err)) JxrFail("the image cannot be described", err);
    const U32 stride = U32(bmp.Width()) * 3;
    std::vector<U8> buf(size_t(stride) * size_t(bmp.Height()));
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        const TRGB* s = bmp.Row(y);
        U8* d = &buf[size_t(y) * stride];
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            d[3 * x] = s[x].r;
            d[3 * x + 1] = s[x].g;
            d[3 * x + 2] = s[x].b;
        }
    }
    err = encoder->WritePixels(encoder, U32(bmp.Height()), buf.data(), stride);
    if (Failed(err)) JxrFail("writing failed", err);
}

}  // namespace tavelo::codec

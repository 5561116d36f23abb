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
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {

[[noreturn]] void JxrFail(const std::string& what, ERR err) {
    throw EIEException("HD Photo: " + what + " (error " + std::to_string(int(err)) + ")");
}

}  // namespace

void ReadJxr(const std::string& file, TIEBitmap& bmp, TIOParams& p) {
    PKCodecFactory* factory = nullptr;
    ERR err = PKCreateCodecFactory(&factory, WMP_SDK_VERSION);
    if (Failed(err)) JxrFail("the codec could not be started", err);
    PKImageDecode* decoder = nullptr;
    PKFormatConverter* conv = nullptr;
    struct Cleanup {
        PKCodecFactory*& f;
        PKImageDecode*& d;
        PKFormatConverter*& c;
        ~Cleanup() {
            if (c) c->Release(&c);
            else if (d) d->Release(&d);
            if (f) f->Release(&f);
        }
    } cleanup{factory, decoder, conv};
    err = factory->CreateDecoderFromFile(file.c_str(), &decoder);
    if (Failed(err)) JxrFail("the file cannot be read", err);
    I32 w = 0, h = 0;
    decoder->GetSize(decoder, &w, &h);
    CheckImageSize(w, h);
    Float rx = 0, ry = 0;
    decoder->GetResolution(decoder, &rx, &ry);
    err = factory->CreateFormatConverter(&conv);
    if (Failed(err)) JxrFail("no converter", err);
    err = conv->Initialize(conv, decoder, nullptr, GUID_PKPixelFormat24bppRGB);
    if (Failed(err)) JxrFail("the pixel format is not supported", err);
    const U32 stride = U32(w) * 3;
    std::vector<U8> buf(size_t(stride) * size_t(h));
    PKRect rc = {0, 0, w, h};
    err = conv->Copy(conv, &rc, buf.data(), stride);
    if (Failed(err)) JxrFail("the image data is damaged", err);
    bmp.Allocate(w, h);
    for (I32 y = 0; y < h; ++y) {
        const U8* s = &buf[size_t(y) * stride];
        TRGB* d = bmp.Row(y);
        for (I32 x = 0; x < w; ++x) d[x] = CreateRGB(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
    }
    p.DpiX = int32_t(rx + 0.5f);
    p.DpiY = int32_t(ry + 0.5f);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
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
    scp.bVerbose = FALSE;
    scp.cfColorFormat = lossless ? YUV_444 : YUV_420;
    scp.bdBitDepth = BD_LONG;
    scp.bfBitstreamFormat = FREQUENCY;
    scp.bProgressiveMode = TRUE;
    scp.olOverlap = OL_ONE;
    scp.cNumOfSliceMinus1H = scp.cNumOfSliceMinus1V = 0;
    scp.sbSubband = SB_ALL;
    scp.uAlphaMode = 0;
    // Quality 0..1 onto the quantiser index: 1 is lossless, larger is coarser.
    const double q = std::clamp(p.HDP_ImageQuality, 0.0, 1.0);
    scp.uiDefaultQPIndex = lossless ? 1 : U8(std::clamp(int(std::lround((1.0 - q) * 120.0)) + 2, 2, 255));
    err = encoder->Initialize(encoder, stream, &scp, sizeof scp);
    if (Failed(err)) JxrFail("the encoder rejected its settings", err);
    stream = nullptr;  // owned by the encoder from here on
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

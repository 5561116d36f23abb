/*
 * Builds a little-endian TIFF-structured RAW file in memory: the pixels are generated first, then
 * the main directory's entries are listed and serialised, with small values inline and larger ones
 * stored after the directory, and the pixel data is appended behind them. Some file positions are
 * only known once earlier parts are laid out, so the code records where their 4-byte slots sit and
 * overwrites them afterwards: the pixel offset and, when a preview is given, the link to the
 * second directory and the JPEG offset. Without a preview the file ends at the pixels.
 */
#pragma once
// A small valid camera-RAW file for tests of the RAW path, written by the
// tests themselves.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavelo::fixture {

// Appends v as two bytes, low byte first, so 0x0102 becomes 02 01; P32 does the same with four
// bytes.
inline void P16(std::string& s, uint16_t v) {
    s += char(v);
    s += char(v >> 8);
}
inline void P32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// A small valid CFA DNG (RGGB, 16-bit, uncompressed): a colour scene of
// ramps with a bright patch that clips, so that every setting has something to change.
// previewJpeg (pw x ph), when given, is stored in a second directory as the
// file's embedded preview; orientation, when given, is the EXIF orientation tag.
inline std::string MakeDng(int w, int h, const std::string& previewJpeg = std::string(), int pw = 0, int ph = 0,
                           int orientation = 0) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string data;
    };
    std::vector<Entry> e;
    auto shorts = [](std::initializer_list<uint16_t> v) {
        std::string d;
        for (auto x : v) P16(d, x);
        return d;
    };
    auto longs = [](std::initializer_list<uint32_t> v) {
        std::string d;
        for (auto x : v) P32(d, x);
        return d;
    };
    // Each value becomes a rational of two 32-bit words with denominator 10000, so 6722 stores
    // 0.6722 and -635 stores -0.0635.
    auto srats = [](std::initializer_list<int32_t> v) {
        std::string d;
        for (auto x : v) {
            P32(d, uint32_t(x));
            P32(d, 10000);
        }
        return d;
    };
    std::string pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Even rows' even columns ramp left to right, odd rows' odd columns ramp top to
            // bottom, and every other site holds a flat 0.35, which is 1050 after scaling.
            const bool red = (y % 2 == 0) && (x % 2 == 0), blue = (y % 2 == 1) && (x % 2 == 1);
            double v = red ? 0.2 + 0.6 * x / w : blue ? 0.2 + 0.6 * y / h : 0.35;
            if (x > w * 3 / 4 && y < h / 4) v = 1.2;  // blown highlight
            // Scaled by 3000 and capped at 4095: x = w/2 gives 0.5 and so 1500, and the patch's
            // 1.2 gives 3600, which stays under the cap.
            P16(pixels, uint16_t(std::min(4095.0, v * 3000)));
        }
    const std::string model = std::string("Tavelo TestCam") + '\0';
    e.push_back({254, 4, 1, longs({0})});
    e.push_back({256, 4, 1, longs({uint32_t(w)})});
    e.push_back({257, 4, 1, longs({uint32_t(h)})});
    e.push_back({258, 3, 1, shorts({16})});
    e.push_back({259, 3, 1, shorts({1})});
    e.push_back({262, 3, 1, shorts({32803})});
    e.push_back({271, 2, 7, std::string("Tavelo") + '\0'});
    e.push_back({272, 2, 8, std::string("TestCam") + '\0'});
    e.push_back({273, 4, 1, longs({0})});  // patched below
    // Only added for a positive orientation, which makes 22 entries instead of 21 and shifts every
    // later offset.
    if (orientation > 0) e.push_back({274, 3, 1, shorts({uint16_t(orientation)})});
    e.push_back({277, 3, 1, shorts({1})});
    e.push_back({278, 4, 1, longs({uint32_t(h)})});
    e.push_back({279, 4, 1, longs({uint32_t(pixels.size())})});
    e.push_back({284, 3, 1, shorts({1})});
    e.push_back({33421, 3, 2, shorts({2, 2})});
    e.push_back({33422, 1, 4, std::string("\0\1\1\2", 4)});
    e.push_back({50706, 1, 4, std::string("\1\4\0\0", 4)});
    e.push_back({50708, 2, uint32_t(model.size()), model});
    e.push_back({50717, 3, 1, shorts({4095})});
    e.push_back({50721, 10, 9, srats({6722, -635, -963, -4287, 12460, 2028, -908, 2162, 5668})});
    e.push_back({50728, 5, 3, srats({5000, 10000, 7000})});
    e.push_back({50778, 3, 1, shorts({21})});
    std::string out("II*\0\x08\0\0\0", 8);
    // With 21 entries this is 2 + 252 + 4 = 258 bytes, so out-of-line data starts at offset 266.
    const size_t ifdSize = 2 + 12 * e.size() + 4;
    size_t data = 8 + ifdSize;
    std::string extra;
    std::string ifd;
    P16(ifd, uint16_t(e.size()));
    std::vector<size_t> stripAt;
    for (auto& en : e) {
        P16(ifd, en.tag);
        P16(ifd, en.type);
        P32(ifd, en.count);
        // Records the file position of this entry's 4-byte value field: the 8-byte header plus the
        // directory bytes written so far.
        if (en.tag == 273) stripAt.push_back(8 + ifd.size());
        // Values of up to 4 bytes live in the entry itself, zero-padded; longer ones go after the
        // directory and the entry holds their offset.
        if (en.data.size() <= 4) {
            ifd += en.data + std::string(4 - en.data.size(), '\0');
        } else {
            P32(ifd, uint32_t(data + extra.size()));
            extra += en.data;
            // Keeps each out-of-line block at an even offset; the 15-byte model string is one that
            // needs the pad.
            if (extra.size() % 2) extra += '\0';
        }
    }
    const size_t nextAt = 8 + ifd.size();
    P32(ifd, 0);
    out += ifd + extra;
    const uint32_t pixAt = uint32_t(out.size());
    // The pixels start right after the directory and its extra data, and that offset goes into the
    // slot recorded for tag 273.
    for (int i = 0; i < 4; ++i) out[stripAt[0] + size_t(i)] = char(pixAt >> (8 * i));
    out += pixels;
    if (previewJpeg.empty()) return out;
    if (out.size() % 2) out += '\0';
    const uint32_t ifd1At = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[nextAt + size_t(i)] = char(ifd1At >> (8 * i));
    std::vector<Entry> p;
    p.push_back({254, 4, 1, longs({1})});
    p.push_back({256, 4, 1, longs({uint32_t(pw)})});
    p.push_back({257, 4, 1, longs({uint32_t(ph)})});
    p.push_back({258, 3, 3, shorts({8, 8, 8})});
    p.push_back({259, 3, 1, shorts({7})});
    p.push_back({262, 3, 1, shorts({6})});
    p.push_back({273, 4, 1, longs({0})});
    p.push_back({277, 3, 1, shorts({3})});
    p.push_back({278, 4, 1, longs({uint32_t(ph)})});
    p.push_back({279, 4, 1, longs({uint32_t(previewJpeg.size())})});
    std::string ifd1, extra1;
    const size_t data1 = ifd1At + 2 + 12 * p.size() + 4;
    size_t jpegPatch = 0;
    P16(ifd1, uint16_t(p.size()));
    for (auto& en : p) {
        P16(ifd1, en.tag);
        P16(ifd1, en.type);
        P32(ifd1, en.count);
        // Absolute position of this entry's value slot, ifd1At plus the bytes written so far,
        // later overwritten with the JPEG's offset.
        if (en.tag == 273) jpegPatch = ifd1At + ifd1.size();
        if (en.data.size() <= 4) {
            ifd1 += en.data + std::string(4 - en.data.size(), '\0');
        } else {
            P32(ifd1, uint32_t(data1 + extra1.size()));
            extra1 += en.data;
        }
    }
    P32(ifd1, 0);
    out += ifd1 + extra1;
    const uint32_t jpegAt = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[jpegPatch + size_t(i)] = char(jpegAt >> (8 * i));
    return out + previewJpeg;
}

}  // namespace tavelo::fixture

// Windows bitmaps (all header versions, 1 to 32 bits, RLE4/RLE8, bit fields)
// and icons, our own: small formats without a library worth depending on.
#include <algorithm>
#include <vector>

#include "core/io/ByteReader.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {

// Header fields after ReadDibHeader. height is positive here, with topDown giving the row order.
// For 8 bits or fewer, palette always holds 2^bpp entries, the unlisted ones left
// default-constructed, so every pixel index stays in range.
struct DibInfo {
    int32_t width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    std::vector<TRGB> palette;
    int32_t dpiX = 0, dpiY = 0;
};

// The number of zero bits below the mask's lowest set bit; 0 for an empty mask.
int MaskShift(uint32_t m) {
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}
// The length of the run of set bits starting at the lowest one: 0x03E0 gives shift 5 and 5 bits.
int MaskBits(uint32_t m) {
    m >>= MaskShift(m);
    int b = 0;
    while (m & 1) {
        m >>= 1;
        ++b;
    }
    return b;
}
// Scales a bit-field channel to 8 bits. Fields of 8 bits or more keep their top 8 bits; narrower
// ones are stretched with rounding, so a 5-bit value of 31 gives 255 and 16 gives (16*255+15)/31 =
// 132.
uint8_t MaskValue(uint32_t px, uint32_t mask) {
    if (!mask) return 0;
    const int bits = MaskBits(mask);
    const uint32_t v = (px & mask) >> MaskShift(mask);
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    const uint32_t maxv = (1u << bits) - 1;
    return uint8_t((v * 255 + maxv / 2) / maxv);
}

// Reads a BITMAPINFOHEADER-family header at the reader's position and the palette after it.
DibInfo ReadDibHeader(ByteReader& r, bool icon) {
    DibInfo d;
    const size_t start = r.Pos();
    const uint32_t hsize = r.U32();
    // A 12-byte header stores width and height as 16-bit fields, the height signed so it can still
    // mark a top-down bitmap.
    if (hsize == 12) {
        d.width = r.U16();
        d.height = int16_t(r.U16());
        r.U16();
        d.bpp = r.U16();
    } else if (hsize >= 16 && hsize <= 1024) {
        d.width = r.I32();
        d.height = r.I32();
        r.U16();
        d.bpp = r.U16();
        if (hsize >= 20) d.compression = r.U32();
        if (hsize >= 40) {
            r.U32();
            const int32_t xppm = r.I32(), yppm = r.I32();
            // Pixels per metre to dots per inch, rounded: 2835 gives 72.
            d.dpiX = int32_t(xppm * 0.0254 + 0.5);
            d.dpiY = int32_t(yppm * 0.0254 + 0.5);
        }
    } else {
        r.Fail("unsupported header");
    }
    uint32_t clrUsed = 0;
    if (hsize >= 40) {
        // The colours-used field lies 32 bytes into every header of 40 bytes or more, so it is
        // reached by seeking rather than read in sequence.
        r.Seek(start + 32);
        clrUsed = r.U32();
    }
    if (hsize >= 52) {
        r.Seek(start + 40);
        // Headers of 52 bytes or more carry the red, green and blue masks inline, and from 56
        // bytes on the alpha mask too.
        for (int i = 0; i < (hsize >= 56 ? 4 : 3); ++i) d.masks[i] = r.U32();
    }
    // Seeking to the header's declared end skips whatever fields this reader does not use, for
    // every header version.
    r.Seek(start + hsize);
    // A plain 40-byte header keeps its bit-field masks after the header instead: three of them, or
    // four with compression 6.
    if (hsize == 40 && (d.compression == 3 || d.compression == 6)) {
        for (int i = 0; i < (d.compression == 6 ? 4 : 3); ++i) d.masks[i] = r.U32();
    }
    if (icon) d.height /= 2;  // colour bitmap and mask stacked
    if (d.height < 0) {
        // INT32_MIN cannot be negated in an int32_t, so it is refused before the sign is flipped.
        if (d.height == INT32_MIN) r.Fail("invalid size");
        d.topDown = true;
        d.height = -d.height;
    }
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32)
        r.Fail("unsupported bit depth " + std::to_string(d.bpp));
    if (d.compression != 0 && d.compression != 1 && d.compression != 2 && d.compression != 3 &&
        d.compression != 6)
        r.Fail("unsupported compression");
    if ((d.compression == 1 && d.bpp != 8) || (d.compression == 2 && d.bpp != 4)) r.Fail("invalid compression");
    if (d.bpp <= 8) {
        // A colours-used value of 0 or above 2^bpp means the full palette. For example, 8 bits
        // with clrUsed 16 reads 16 entries and leaves the other 240 at their default.
        const uint32_t n = clrUsed == 0 || clrUsed > (1u << d.bpp) ? (1u << d.bpp) : clrUsed;
        // Core headers store 3-byte palette entries; later headers store 4, with one byte unused.
        const int entry = hsize == 12 ? 3 : 4;
        d.palette.resize(1u << d.bpp);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = r.Take(entry);
            d.palette[i] = TRGB{e[0], e[1], e[2]};
        }
    }
    // Uncompressed 16- and 32-bit pixels use the fixed 5-5-5 and 8-8-8 layouts, replacing any
    // masks the header gave.
    if (d.compression == 0) {
        if (d.bpp == 16) {
            d.masks[0] = 0x7C00;
            d.masks[1] = 0x03E0;
            d.masks[2] = 0x001F;
        } else if (d.bpp == 32) {
            d.masks[0] = 0xFF0000;
            d.masks[1] = 0xFF00;
            d.masks[2] = 0xFF;
        }
    }
    CheckImageSize(d.width, d.height, 4);
    return d;
}

// Decodes the pixel data at the reader's position into bmp (top row first).
void ReadDibPixels(ByteReader& r, const DibInfo& d, TIEBitmap& bmp, bool alphaFrom32) {
    const int32_t w = d.width, h = d.height;
    // File rows run bottom up unless the height was negative: with h = 100, file row 0 lands in
    // bitmap row 99.
    auto rowOf = [&](int32_t fileRow) { return d.topDown ? fileRow : h - 1 - fileRow; };
    if (d.compression == 1 || d.compression == 2) {
        // RLE: absolute and encoded runs, end of line, end of bitmap, delta moves.
        // A few bytes may legitimately skip most of the image, so the indices grow
        // as rows are reached and the bitmap is made once the data has ended well.
        const bool four = d.compression == 2;
        std::vector<uint8_t> idx;
        int32_t x = 0, y = 0;
        auto put = [&](uint32_t v) {
            // Pixels past the right edge or below the last row are dropped but still advance x, so
            // a long run never spills into the next row.
            if (x < w && y < h) {
                const size_t at = size_t(y) * size_t(w) + size_t(x);
                // The index buffer grows in whole rows only as far as the data reaches; pixels
                // never written keep index 0 and show palette entry 0.
                if (at >= idx.size()) idx.resize(size_t(y + 1) * size_t(w), 0);
                idx[at] = uint8_t(v & (four ? 15 : 255));
            }
            ++x;
        };
        while (true) {
            // Every command takes two bytes; data that ends before the end-of-bitmap command
            // fails.
            if (r.Left() < 2) r.Fail();
            const uint8_t n = r.U8(), v = r.U8();
            if (n > 0) {
                // An encoded run repeats v n times. In 4-bit data it alternates v's high and low
                // nibbles, so n = 5 with v = 0x12 gives 1,2,1,2,1.
                for (int i = 0; i < n; ++i) put(four ? (i & 1 ? v & 15 : v >> 4) : v);
            } else if (v == 0) {
                x = 0;
                ++y;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                // A delta moves right and down by two unsigned bytes; put ignores any later pixel
                // that lands outside the image.
                x += r.U8();
                y += r.U8();
            } else {
                // An absolute run of v indices, packed two per byte in 4-bit data, is padded to an
                // even byte count: v = 5 in 4 bits takes 3 bytes plus 1 skipped.
                const uint32_t bytes = four ? (v + 1u) / 2 : v;
                const uint8_t* p = r.Take(bytes);
                for (int i = 0; i < v; ++i) put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
                r.Skip(bytes & 1);
            }
            // Moving below the last row ends decoding even without an end-of-bitmap command.
            if (y >= h) break;
        }
        bmp.Allocate(w, h);
        for (int32_t fy = 0; fy < h; ++fy) {
            TRGB* out = bmp.Row(rowOf(fy));
            const size_t at = size_t(fy) * size_t(w);
            for (int32_t fx = 0; fx < w; ++fx)
                out[fx] = d.palette[at + size_t(fx) < idx.size() ? idx[at + size_t(fx)] : 0];
        }
        return;
    }
    // Each file row is padded to a multiple of 4 bytes: 3 pixels at 24 bits give (72+31)/32*4 = 12
    // bytes.
    const uint64_t stride = ((uint64_t(w) * uint64_t(d.bpp) + 31) / 32) * 4;
    if (stride * uint64_t(h) > r.Left()) r.Fail();  // before allocating anything
    bmp.Allocate(w, h);
    bool anyAlpha = false;
    std::vector<uint8_t> alpha;
    // 32-bit alpha is read when the caller asks for the fourth byte (icons) or when the header
    // declares an alpha mask; otherwise 32-bit pixels load without alpha.
    const bool want32Alpha = d.bpp == 32 && (alphaFrom32 || d.masks[3] != 0);
    if (want32Alpha) alpha.assign(size_t(w) * size_t(h), 0);
    for (int32_t fy = 0; fy < h; ++fy) {
        const uint8_t* row = r.Take(stride);
        const int32_t y = rowOf(fy);
        TRGB* out = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            switch (d.bpp) {
                case 1: out[x] = d.palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: out[x] = d.palette[(row[x / 2] >> (x & 1 ? 0 : 4)) & 15]; break;
                case 8: out[x] = d.palette[row[x]]; break;
                case 24: out[x] = TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]}; break;
                case 16: {
                    const uint32_t px = uint32_t(row[2 * x] | (row[2 * x + 1] << 8));
                    out[x] = TRGB{MaskValue(px, d.masks[2]), MaskValue(px, d.masks[1]), MaskValue(px, d.masks[0])};
                    break;
                }
                case 32: {
                    const uint32_t px = uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) |
                                        (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 3]) << 24);
                    out[x] = TRGB{MaskValue(px, d.masks[2]), MaskValue(px, d.masks[1]), MaskValue(px, d.masks[0])};
                    if (want32Alpha) {
                        // Without an alpha mask, the fourth byte is taken as alpha directly.
                        const uint8_t a = d.masks[3] ? MaskValue(px, d.masks[3]) : row[4 * x + 3];
                        alpha[size_t(y) * size_t(w) + size_t(x)] = a;
                        anyAlpha |= a != 0;
                    }
                    break;
                }
            }
        }
    }
    // An all-zero alpha byte is padding, not transparency.
    if (anyAlpha) {
        bmp.EnsureAlpha();
        // Alpha was gathered per bitmap row, already in top-down order, so it copies over row by
        // row.
        for (int32_t y = 0; y < h; ++y) std::copy_n(&alpha[size_t(y) * size_t(w)], w, bmp.AlphaRow(y));
    }
}

}  // namespace

void ReadBmp(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ByteReader r(data, "BMP");
    // The two-byte file signature is checked; the 8 bytes of file size and reserved fields after
    // it are skipped.
    if (r.U16() != 0x4D42) r.Fail("not a Windows bitmap");
    r.Skip(8);
    const uint32_t offset = r.U32();
    DibInfo d = ReadDibHeader(r, false);
    // The stored pixel offset is used only when it is at least 26 (the 14-byte file header plus
    // the smallest 12-byte DIB header) and lies inside the data; otherwise pixels are read
    // straight after the palette.
    if (offset >= 26 && offset < data.size()) r.Seek(offset);
    ReadDibPixels(r, d, bmp, false);
    // Paletted files report their own depth with one sample; deeper ones report 8 bits with 3
    // samples, or 4 when alpha was found.
    p.BitsPerSample = d.bpp <= 8 ? d.bpp : 8;
    p.SamplesPerPixel = d.bpp <= 8 ? 1 : bmp.HasAlpha() ? 4 : 3;
    p.DpiX = d.dpiX;
    p.DpiY = d.dpiY;
    p.BMP_Compression = d.compression == 1 || d.compression == 2 ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    p.ColorMap = d.palette;
}

namespace {

void FileHeader(std::string& s, uint32_t fileSize, uint32_t offset) {
    Put16(s, 0x4D42);
    Put32(s, fileSize);
    Put32(s, 0);
    Put32(s, offset);
}

void InfoHeader(std::string& s, int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t imageSize,
                const TIOParams& p, uint32_t colours) {
    Put32(s, 40);
    Put32(s, uint32_t(w));
    Put32(s, uint32_t(h));
    Put16(s, 1);
    Put16(s, uint16_t(bpp));
    Put32(s, compression);
    Put32(s, imageSize);
    // Dots per inch back to pixels per metre, rounded and clamped at 0: 72 gives 2835.
    Put32(s, uint32_t(std::max(0, int32_t(p.DpiX / 0.0254 + 0.5))));
    Put32(s, uint32_t(std::max(0, int32_t(p.DpiY / 0.0254 + 0.5))));
    Put32(s, colours);
    Put32(s, 0);
}

// The image's colours when there are at most 256 of them.
bool Palette(const TIEBitmap& bmp, std::vector<TRGB>& pal, std::vector<uint8_t>& idx) {
    pal.clear();
    idx.resize(size_t(bmp.Width()) * size_t(bmp.Height()));
    // An open-addressing table of 4096 slots with linear probing. It never holds more than 256
    // colours, so it is at most a sixteenth full and every probe ends at a free or matching slot.
    std::vector<int> lookup;  // small open hash on 24-bit colour
    lookup.assign(4096, -1);
    std::vector<uint32_t> keys(4096);
    size_t i = 0;
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        for (const TRGB* c = bmp.Row(y); c != bmp.Row(y) + bmp.Width(); ++c, ++i) {
            const uint32_t key = uint32_t(c->b) | (uint32_t(c->g) << 8) | (uint32_t(c->r) << 16);
            // The top 12 bits of the 32-bit product pick the starting slot, so the slot is always
            // in 0..4095.
            uint32_t h = (key * 2654435761u) >> 20;
            while (lookup[h] >= 0 && keys[h] != key) h = (h + 1) & 4095;
            if (lookup[h] < 0) {
                // The 257th distinct colour aborts; idx is then only partly filled, and the caller
                // falls back to 24 bits.
                if (pal.size() == 256) return false;
                lookup[h] = int(pal.size());
                keys[h] = key;
                pal.push_back(*c);
            }
            idx[i] = uint8_t(lookup[h]);
        }
    }
    return true;
}

}  // namespace

std::string WriteBmp(const TIEBitmap& bmp, const TIOParams& p) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    std::string s;
    std::vector<TRGB> pal;
    std::vector<uint8_t> idx;
    // RLE is written only when the image has at most 256 colours; otherwise the 24-bit path below
    // runs even though RLE was asked for.
    if (p.BMP_Compression == ioBMP_RLE && Palette(bmp, pal, idx)) {
        // RLE8: encoded runs of equal indices, rows from the bottom.
        std::string px;
        for (int32_t y = h - 1; y >= 0; --y) {
            const uint8_t* row = &idx[size_t(y) * size_t(w)];
            int32_t x = 0;
            while (x < w) {
                int32_t run = 1;
                while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
                Put8(px, uint8_t(run));
                Put8(px, row[x]);
                x += run;
            }
            Put16(px, 0);  // end of line
        }
        Put16(px, 0x0100);  // end of bitmap
        // All 256 palette entries are always written, unused ones as TRGB{}, so the pixel offset
        // is fixed at 14 + 40 + 1024 = 1078.
        const uint32_t offset = 14 + 40 + 256 * 4;
        FileHeader(s, uint32_t(offset + px.size()), offset);
        InfoHeader(s, w, h, 8, 1, uint32_t(px.size()), p, 256);
        for (size_t i = 0; i < 256; ++i) {
            const TRGB c = i < pal.size() ? pal[i] : TRGB{};
            Put8(s, c.b);
            Put8(s, c.g);
            Put8(s, c.r);
            Put8(s, 0);
        }
        return s + px;
    }
    // 24-bit uncompressed: the format has no RLE for true colour.
    const uint32_t stride = uint32_t((uint64_t(w) * 3 + 3) & ~uint64_t(3));
    const uint64_t imageSize = uint64_t(stride) * uint64_t(h);
    // The header's size fields are 32-bit, so a file past 4 GB cannot be described.
    if (imageSize + 54 > 0xFFFFFFFFu) throw EIEException("BMP: the image is too large for this format");
    FileHeader(s, uint32_t(54 + imageSize), 54);
    InfoHeader(s, w, h, 24, 0, uint32_t(imageSize), p, 0);
    s.reserve(size_t(54 + imageSize));
    const std::string pad(stride - size_t(w) * 3, '\0');
    // A positive header height means bottom-up, so rows are written from the last one up.
    for (int32_t y = h - 1; y >= 0; --y) {
        s.append(reinterpret_cast<const char*>(bmp.Scanline(y)), bmp.RowBytes());
        s += pad;
    }
    return s;
}

// ---- icons ----

void ReadIco(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ByteReader r(data, "ICO");
    if (r.U16() != 0) r.Fail("not an icon");
    const uint16_t type = r.U16();
    // Both accepted types are read the same way.
    if (type != 1 && type != 2) r.Fail("not an icon");
    const uint16_t count = r.U16();
    if (count == 0) r.Fail("the icon holds no image");
    struct Entry {
        int w, h, bits;
        uint32_t size, offset;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = r.Take(16);
        Entry en{e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[6] | (e[7] << 8),
                 uint32_t(e[8] | (e[9] << 8) | (e[10] << 16) | (uint32_t(e[11]) << 24)),
                 uint32_t(e[12] | (e[13] << 8) | (e[14] << 16) | (uint32_t(e[15]) << 24))};
        entries.push_back(en);
    }
    // The largest image, the deepest at equal size.
    const auto bestIt = std::max_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Compares by area in 64 bits, then by bit count; max_element keeps the first of equal
        // entries.
        return int64_t(a.w) * a.h != int64_t(b.w) * b.h ? int64_t(a.w) * a.h < int64_t(b.w) * b.h : a.bits < b.bits;
    });
    const Entry best = *bestIt;
    // Comparing the size with what remains after the offset keeps offset + size from overflowing.
    if (best.offset > data.size() || best.size > data.size() - best.offset) r.Fail();
    const std::string img = data.substr(best.offset, best.size);
    p.ICO_ImageIndex = int32_t(bestIt - entries.begin());
    p.ImageCount = count;
    // An entry may hold a whole PNG file instead of a headerless bitmap.
    if (img.compare(0, 4, "\x89PNG") == 0) {
        ReadPngMemory(img, bmp, p);
        // ReadPngMemory receives the same p, so the count is set again after it.
        p.ImageCount = count;
        return;
    }
    ByteReader ir(img, "ICO");
    DibInfo d = ReadDibHeader(ir, true);
    ReadDibPixels(ir, d, bmp, true);
    // The AND mask applies to images under 32 bits and to 32-bit ones whose alpha bytes were all
    // zero.
    if (d.bpp < 32 || !bmp.HasAlpha()) {
        // The AND mask: 1 bits are transparent.
        const uint64_t stride = ((uint64_t(d.width) + 31) / 32) * 4;
        // The mask is used only when complete; a truncated mask is ignored and the image stays as
        // decoded.
        if (ir.Left() >= stride * uint64_t(d.height)) {
            bmp.EnsureAlpha(255);
            for (int32_t fy = 0; fy < d.height; ++fy) {
                const uint8_t* row = ir.Take(stride);
                // Mask rows are always taken as bottom-up.
                uint8_t* a = bmp.AlphaRow(d.height - 1 - fy);
                for (int32_t x = 0; x < d.width; ++x)
                    if ((row[x / 8] >> (7 - x % 8)) & 1) a[x] = 0;
            }
        }
    }
    // A mask that hides nothing carries no information.
    bool opaque = bmp.HasAlpha();
    for (int32_t y = 0; opaque && y < bmp.Height(); ++y)
        opaque = std::all_of(bmp.AlphaRow(y), bmp.AlphaRow(y) + bmp.Width(), [](uint8_t a) { return a == 255; });
    // Alpha that is 255 everywhere is dropped, so an icon whose mask hides nothing loads as plain
    // RGB.
    if (opaque) bmp.RemoveAlpha();
    p.BitsPerSample = 8;
    p.SamplesPerPixel = bmp.HasAlpha() ? 4 : 3;
}

namespace {

// Box-filtered reduction (or nearest enlargement) for the icon sizes.
void Fit(const TIEBitmap& src, int32_t w, int32_t h, TIEBitmap& out) {
    out.Allocate(w, h);
    out.EnsureAlpha();
    const int32_t sw = src.Width(), sh = src.Height();
    for (int32_t y = 0; y < h; ++y) {
        // Each output pixel averages the source rectangle [x0,x1) x [y0,y1). When enlarging, the
        // rectangle shrinks to one pixel, giving nearest neighbour: with sw = 16 and w = 32,
        // output x 1 takes source column 0.
        const int32_t y0 = int32_t(int64_t(y) * sh / h), y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * sh / h));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t x0 = int32_t(int64_t(x) * sw / w), x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * sw / w));
            uint64_t b = 0, g = 0, r = 0, a = 0, n = 0;
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int32_t xx = x0; xx < x1; ++xx) {
                    const TRGB c = src.Pixel(xx, yy);
                    b += c.b;
                    g += c.g;
                    r += c.r;
                    // A source without alpha counts as fully opaque.
                    a += src.HasAlpha() ? src.AlphaRow(yy)[xx] : 255;
                    ++n;
                }
            out.Pixel(x, y) = TRGB{uint8_t((b + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((r + n / 2) / n)};
            out.AlphaRow(y)[x] = uint8_t((a + n / 2) / n);
        }
    }
}

}  // namespace

std::string WriteIco(const TIEBitmap& bmp, const TIOParams& p) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const auto& s : p.ICO_Sizes)
        if (s.cx > 0 && s.cy > 0) sizes.emplace_back(std::min(s.cx, 256), std::min(s.cy, 256));
    if (sizes.empty()) {
        // One image, the photo reduced to fit 256 x 256.
        const double f = std::min(1.0, 256.0 / std::max(bmp.Width(), bmp.Height()));
        sizes.emplace_back(std::max(1, int32_t(bmp.Width() * f + 0.5)), std::max(1, int32_t(bmp.Height() * f + 0.5)));
    }
    std::vector<std::string> images;
    for (const auto& [w, h] : sizes) {
        TIEBitmap icon;
        Fit(bmp, w, h, icon);
        if (p.ICO_Format == ieifPNG) {
            // PNG-compressed entries, as newer icon files hold them.
            images.push_back(EncodePngMemory(icon));
            continue;
        }
        std::string s;
        Put32(s, 40);
        Put32(s, uint32_t(w));
        // The height is doubled because the colour bitmap and the AND mask are stacked, which
        // ReadDibHeader undoes for icons.
        Put32(s, uint32_t(h * 2));
        Put16(s, 1);
        Put16(s, 32);
        Put32(s, 0);
        const uint32_t maskStride = uint32_t(((w + 31) / 32) * 4);
        // The image-size field covers the BGRA pixels plus the mask rows.
        Put32(s, uint32_t(w * h * 4) + maskStride * uint32_t(h));
        for (int i = 0; i < 4; ++i) Put32(s, 0);
        for (int32_t y = h - 1; y >= 0; --y)
            for (int32_t x = 0; x < w; ++x) {
                const TRGB c = icon.Pixel(x, y);
                Put8(s, c.b);
                Put8(s, c.g);
                Put8(s, c.r);
                Put8(s, icon.AlphaRow(y)[x]);
            }
        // An all-zero AND mask, so transparency is carried by the alpha bytes alone.
        s.append(size_t(maskStride) * size_t(h), '\0');
        images.push_back(std::move(s));
    }
    std::string out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, uint16_t(images.size()));
    // Image data starts after the 6-byte directory header and one 16-byte entry per image.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // A side of 256 is stored as 0, which ReadIco reads back as 256.
        Put8(out, uint8_t(sizes[i].first & 255));
        Put8(out, uint8_t(sizes[i].second & 255));
        Put8(out, 0);
        Put8(out, 0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    for (const auto& img : images) out += img;
    return out;
}

}  // namespace tavelo::codec

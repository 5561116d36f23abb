// PCX, Targa and Photoshop (flat composite) files, our own small codecs.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/io/ByteReader.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

// ---- PCX ----

void ReadPcx(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ByteReader r(data, "PCX");
    // The header is a fixed 128 bytes, and its 16-bit fields are little-endian.
    const uint8_t* h = r.Take(128);
    if (h[0] != 0x0A) r.Fail("not a PCX file");
    const int version = h[1], encoding = h[2], bpp = h[3];
    // The window bounds are inclusive, so xmin 0 and xmax 639 give a width of 640.
    const int xmin = h[4] | (h[5] << 8), ymin = h[6] | (h[7] << 8);
    const int xmax = h[8] | (h[9] << 8), ymax = h[10] | (h[11] << 8);
    const int planes = h[65];
    const int bytesPerLine = h[66] | (h[67] << 8);
    if (xmax < xmin || ymax < ymin) r.Fail("invalid size");
    const int32_t w = xmax - xmin + 1, hgt = ymax - ymin + 1;
    // Eight bits work with 1, 3 or 4 planes, and so does one bit. Four bits and two bits work only
    // with a single plane.
    const bool supported = (bpp == 8 && (planes == 1 || planes == 3 || planes == 4)) ||
                           (bpp == 1 && (planes == 1 || planes == 3 || planes == 4)) || (bpp == 4 && planes == 1) ||
                           (bpp == 2 && planes == 1);
    if (!supported) r.Fail("unsupported bit depth");
    if (encoding > 1) r.Fail("unsupported encoding");
    // Each plane's line must hold w * bpp bits. At 1 bit and width 100, 13 bytes (104 bits) pass
    // and 12 bytes (96 bits) fail. A zero length is refused as well.
    if (uint64_t(bytesPerLine) * 8 < uint64_t(w) * uint64_t(bpp) || bytesPerLine == 0) r.Fail("invalid line length");
    CheckImageSize(w, hgt);
    // One decoded line covers every plane back to back, and each plane starts at a multiple of
    // bytesPerLine.
    const size_t lineBytes = size_t(bytesPerLine) * size_t(planes);
    // Palette: 16 colours in the header, 256 at the end of 8-bit files.
    std::vector<TRGB> pal(256);
    // The header keeps 16 RGB triples from offset 16. They serve the 1-bit multi-plane, 2-bit and
    // 4-bit images.
    for (int i = 0; i < 16; ++i) pal[size_t(i)] = CreateRGB(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
    if (bpp == 8 && planes == 1) {
        // An 8-bit single-plane file ends in a 0x0C marker followed by 768 palette bytes, so the
        // file must be at least header + 769 bytes long.
        if (data.size() < 128 + 769 || uint8_t(data[data.size() - 769]) != 0x0C) r.Fail("the palette is missing");
        const uint8_t* e = reinterpret_cast<const uint8_t*>(data.data()) + data.size() - 768;
        for (int i = 0; i < 256; ++i) pal[size_t(i)] = CreateRGB(e[3 * i], e[3 * i + 1], e[3 * i + 2]);
    }
    // Single-plane 1-bit images ignore the header palette and always read as black for 0 and white
    // for 1.
    if (bpp == 1 && planes == 1) {
        pal[0] = CreateRGB(0, 0, 0);
        pal[1] = CreateRGB(255, 255, 255);
    }
    // Refuse before allocating when the data cannot hold the image: a run of
    // two bytes makes at most 63.
    const uint64_t need = uint64_t(lineBytes) * uint64_t(hgt);
    // Uncompressed data must hold every line byte. For RLE, each two bytes give at most 63, so
    // 1000 bytes left can claim at most 31500.
    if (encoding == 0 ? need > r.Left() : need > uint64_t(r.Left()) * 63 / 2) r.Fail();
    bmp.Allocate(w, hgt);
    std::vector<uint8_t> line(lineBytes);
    for (int32_t y = 0; y < hgt; ++y) {
        size_t n = 0;
        if (encoding == 0) {
            std::copy_n(r.Take(lineBytes), lineBytes, line.begin());
        } else {
            while (n < lineBytes) {
                uint8_t b = r.U8();
                size_t count = 1;
                // When the top two bits are set, the low six bits give a count (0..63) for the
                // byte that follows. For example, 0xC5 0x20 yields five 0x20 bytes, and a count of
                // 0 writes nothing.
                if ((b & 0xC0) == 0xC0) {
                    count = b & 0x3F;
                    b = r.U8();
                }
                // A run may not spill into the next line in well-formed files; clip it.
                for (size_t k = 0; k < count && n < lineBytes; ++k) line[n++] = b;
            }
        }
        TRGB* out = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Planes 0, 1 and 2 hold red, green and blue. A fourth plane, if present, is not read.
            if (bpp == 8 && planes >= 3) {
                out[x] = CreateRGB(line[size_t(x)], line[size_t(bytesPerLine + x)], line[size_t(2 * bytesPerLine + x)]);
            } else if (bpp == 8) {
                out[x] = pal[line[size_t(x)]];
            } else if (bpp == 1) {
                // Each plane adds one bit to the palette index, with plane 0 as the lowest. For x
                // = 10, byte 1 is read at shift 7 - 2 = 5.
                int idx = 0;
                for (int pl = 0; pl < planes; ++pl)
                    idx |= ((line[size_t(pl * bytesPerLine + x / 8)] >> (7 - x % 8)) & 1) << pl;
                out[x] = pal[size_t(idx)];
            } else if (bpp == 2) {
                // Four pixels share each byte, with the leftmost in the top bits. For x = 5, byte
                // 1 is read at shift 6 - 2 = 4.
                out[x] = pal[(line[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3];
            } else {
                // Two pixels share each byte, and the high nibble is the left pixel.
                out[x] = pal[(line[size_t(x / 2)] >> (x & 1 ? 0 : 4)) & 15];
            }
        }
    }
    p.PCX_Version = version;
    p.PCX_Compression = encoding ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
    p.BitsPerSample = bpp;
    p.SamplesPerPixel = planes;
    // Header bytes 12..15 hold the horizontal and vertical resolution.
    p.DpiX = h[12] | (h[13] << 8);
    p.DpiY = h[14] | (h[15] << 8);
}

std::string WritePcx(const TIEBitmap& bmp, const TIOParams& p) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    // The header stores coordinates and line length in 16 bits.
    if (w > 65535 || h > 65535) throw EIEException("PCX: the image is too large for this format");
    // The line length is rounded up to even, so 101 becomes 102. Padding bytes stay zero because
    // the loop below never writes them.
    const int bytesPerLine = (w + 1) & ~1;
    std::string s;
    // The header has version 5, the encoding, 8 bits per plane, a window of 0..w-1, resolution, an
    // empty 48-byte palette, a reserved byte, 3 planes, the line length, palette info 1 and 58
    // bytes of filler: 128 bytes in all.
    Put8(s, 0x0A);
    Put8(s, 5);
    Put8(s, p.PCX_Compression == ioPCX_RLE ? 1 : 0);
    Put8(s, 8);
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, uint16_t(w - 1));
    Put16(s, uint16_t(h - 1));
    Put16(s, uint16_t(std::clamp(p.DpiX, 0, 65535)));
    Put16(s, uint16_t(std::clamp(p.DpiY, 0, 65535)));
    s.append(48, '\0');
    Put8(s, 0);
    Put8(s, 3);
    Put16(s, uint16_t(bytesPerLine));
    Put16(s, 1);
    s.append(58, '\0');
    // Red, green and blue planes each take bytesPerLine bytes of one line.
    std::vector<uint8_t> line(size_t(bytesPerLine) * 3);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* row = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            line[size_t(x)] = row[x].r;
            line[size_t(bytesPerLine + x)] = row[x].g;
            line[size_t(2 * bytesPerLine + x)] = row[x].b;
        }
        // Uncompressed output writes the three planes whole, padding included.
        if (p.PCX_Compression != ioPCX_RLE) {
            s.append(reinterpret_cast<const char*>(line.data()), line.size());
            continue;
        }
        // Runs stay within one plane's line, as strict readers expect.
        for (int pl = 0; pl < 3; ++pl) {
            const uint8_t* l = &line[size_t(pl * bytesPerLine)];
            int x = 0;
            while (x < bytesPerLine) {
                int run = 1;
                while (x + run < bytesPerLine && run < 63 && l[x + run] == l[x]) ++run;
                // A lone byte with both top bits set would be read as a count, so it goes out as a
                // run of one. For example, 0xC8 becomes 0xC1 0xC8.
                if (run > 1 || (l[x] & 0xC0) == 0xC0) Put8(s, uint8_t(0xC0 | run));
                Put8(s, l[x]);
                x += run;
            }
        }
    }
    return s;
}

// ---- Targa ----

void ReadTga(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ByteReader r(data, "TGA");
    // The header is 18 little-endian bytes.
    const uint8_t* h = r.Take(18);
    const int idLength = h[0], cmapType = h[1], type = h[2];
    const int cmapFirst = h[3] | (h[4] << 8), cmapLength = h[5] | (h[6] << 8), cmapBits = h[7];
    const int32_t w = h[12] | (h[13] << 8), hgt = h[14] | (h[15] << 8);
    const int depth = h[16], desc = h[17];
    // Clearing bit 8, the RLE flag, maps types 9, 10 and 11 onto 1, 2 and 3: colour-mapped, true
    // colour and grey.
    const int base = type & ~8;
    if ((base != 1 && base != 2 && base != 3) || type > 11 || cmapType > 1) r.Fail("not a supported Targa file");
    // A colour-mapped image needs a map and 8-bit indices.
    if (base == 1 && (cmapType != 1 || depth != 8)) r.Fail("unsupported colour map");
    if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) r.Fail("unsupported bit depth");
    if (base == 3 && depth != 8 && depth != 16) r.Fail("unsupported bit depth");
    CheckImageSize(w, hgt, 4);
    // The image ID comes right after the header. It is stored at the end through substr.
    r.Skip(idLength);
    std::vector<TRGB> pal;
    std::vector<uint8_t> palAlpha;
    // In 15/16-bit pixels, red sits in the high five bits and each component is scaled by 255/31,
    // so 16 gives 131 and the top bit is ignored. 24/32-bit pixels are taken in the file's byte
    // order, blue then green then red, into TRGB's members by position.
    auto decode = [](const uint8_t* px, int bits, TRGB& c, uint8_t& a) {
        a = 255;
        if (bits == 15 || bits == 16) {
            const int v = px[0] | (px[1] << 8);
            c = CreateRGB(uint8_t(((v >> 10) & 31) * 255 / 31), uint8_t(((v >> 5) & 31) * 255 / 31),
                          uint8_t((v & 31) * 255 / 31));
        } else {
            c = TRGB{px[0], px[1], px[2]};
            if (bits == 32) a = px[3];
        }
    };
    if (cmapType == 1) {
        // Entries of 15/16 bits take 2 bytes, 24 bits take 3 and 32 bits take 4. Each entry is
        // decoded at the width that matches.
        const int entry = (cmapBits + 7) / 8;
        if (entry < 2 || entry > 4) r.Fail("unsupported colour map");
        // The map is sized so that file indices address it directly. Entries below cmapFirst keep
        // their constructed colour and an alpha of 255.
        pal.resize(size_t(cmapFirst + cmapLength));
        palAlpha.assign(pal.size(), 255);
        for (int i = 0; i < cmapLength; ++i)
            decode(r.Take(entry), cmapBits == 24 ? 24 : cmapBits == 32 ? 32 : 16, pal[size_t(cmapFirst + i)],
                   palAlpha[size_t(cmapFirst + i)]);
    }
    const int bytes = (depth + 7) / 8;
    const size_t total = size_t(w) * size_t(hgt);
    const bool rle = (type & 8) != 0;
    // Refused before anything is allocated when the data cannot hold the
    // image: a packet of 1 + bytes makes at most 128 pixels.
    if (rle ? uint64_t(r.Left()) / uint64_t(1 + bytes) * 128 < total
            : uint64_t(r.Left()) < uint64_t(total) * uint64_t(bytes))
        r.Fail();
    // A 32-bit image whose descriptor gives zero alpha bits is read as opaque.
    const int alphaBits = desc & 15;
    const bool useAlpha = (depth == 32 && alphaBits > 0) || (base == 1 && cmapBits == 32);
    // The pixels go straight from the file's packets into the bitmap, in the
    // file's order: no second image-sized buffer. A packet may run on into
    // the next line; what runs past the last pixel is ignored.
    bmp.Allocate(w, hgt);
    if (useAlpha) bmp.EnsureAlpha();
    size_t runLeft = 0;
    bool repeat = false;
    const uint8_t* runPixel = nullptr;
    // The run state lives outside the row loop, which lets a packet carry on into the next line.
    // In the packet head, the high bit means repeat and the low seven bits hold count - 1: 0x83
    // gives four copies of one pixel, and 0x02 gives three raw pixels.
    auto next = [&]() -> const uint8_t* {
        if (!rle) return r.Take(size_t(bytes));
        if (runLeft == 0) {
            const uint8_t head = r.U8();
            runLeft = size_t(head & 0x7F) + 1;
            repeat = (head & 0x80) != 0;
            if (repeat) runPixel = r.Take(size_t(bytes));
        }
        --runLeft;
        return repeat ? runPixel : r.Take(size_t(bytes));
    };
    // Descriptor bit 5 means rows run top to bottom, and bit 4 means pixels run right to left. By
    // default the first row in the file is the bottom one.
    const bool top = desc & 0x20, right = desc & 0x10;
    for (int32_t fy = 0; fy < hgt; ++fy) {
        const int32_t y = top ? fy : hgt - 1 - fy;
        TRGB* row = bmp.Row(y);
        uint8_t* alpha = useAlpha ? bmp.AlphaRow(y) : nullptr;
        for (int32_t fx = 0; fx < w; ++fx) {
            const int32_t x = right ? w - 1 - fx : fx;
            const uint8_t* px = next();
            TRGB c;
            uint8_t a = 255;
            if (base == 1) {
                const size_t idx = px[0];
                // An index past the map fails. An index below cmapFirst reads one of the untouched
                // entries.
                if (idx >= pal.size()) r.Fail("colour index outside the map");
                c = pal[idx];
                a = palAlpha[idx];
            } else if (base == 3) {
                c = TRGB{px[0], px[0], px[0]};
                // In 16-bit grey, the second byte is alpha.
                if (depth == 16) a = px[1];
            } else {
                decode(px, depth, c, a);
            }
            row[x] = c;
            if (alpha) alpha[x] = a;
        }
    }
    p.TGA_Compressed = (type & 8) != 0;
    p.TGA_GrayLevel = base == 3;
    p.TGA_XPos = h[8] | (h[9] << 8);
    p.TGA_YPos = h[10] | (h[11] << 8);
    p.TGA_Descriptor = data.substr(18, size_t(idLength));
    // Samples are always reported as 8 bits, whatever the depth of the file.
    p.BitsPerSample = 8;
    p.SamplesPerPixel = base == 3 ? 1 : useAlpha ? 4 : 3;
}

std::string WriteTga(const TIEBitmap& bmp, const TIOParams& p) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    if (w > 65535 || h > 65535) throw EIEException("TGA: the image is too large for this format");
    const bool alpha = bmp.HasAlpha();
    const int bytes = alpha ? 4 : 3;
    // The ID length field is a single byte, so the descriptor is cut to 255 bytes.
    const std::string id = Utf8ToAnsi(p.TGA_Descriptor).substr(0, 255);
    std::string s;
    Put8(s, uint8_t(id.size()));
    Put8(s, 0);
    // Type 10 is RLE true colour and type 2 is uncompressed. The five colour-map bytes are left at
    // zero.
    Put8(s, p.TGA_Compressed ? 10 : 2);
    s.append(5, '\0');
    Put16(s, uint16_t(std::clamp(p.TGA_XPos, 0, 65535)));
    Put16(s, uint16_t(std::clamp(p.TGA_YPos, 0, 65535)));
    Put16(s, uint16_t(w));
    Put16(s, uint16_t(h));
    Put8(s, uint8_t(bytes * 8));
    // With alpha, the low nibble declares 8 alpha bits.
    Put8(s, uint8_t(0x20 | (alpha ? 8 : 0)));  // top-left origin
    s += id;
    std::vector<uint8_t> row(size_t(w) * size_t(bytes));
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* src = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Each pixel goes out as blue, green, red, then alpha when present.
            uint8_t* d = &row[size_t(x) * size_t(bytes)];
            d[0] = src[x].b;
            d[1] = src[x].g;
            d[2] = src[x].r;
            if (alpha) d[3] = bmp.AlphaRow(y)[x];
        }
        if (!p.TGA_Compressed) {
            s.append(reinterpret_cast<const char*>(row.data()), row.size());
            continue;
        }
        // Packets stay within one line, which every reader handles.
        int32_t x = 0;
        auto same = [&](int32_t a, int32_t b) {
            return std::equal(&row[size_t(a) * bytes], &row[size_t(a) * bytes] + bytes, &row[size_t(b) * bytes]);
        };
        while (x < w) {
            int32_t run = 1;
            while (x + run < w && run < 128 && same(x, x + run)) ++run;
            // A run packet holds 2..128 equal pixels as a head of 0x80 | (run - 1) plus one pixel,
            // so five equal pixels give 0x84.
            if (run > 1) {
                Put8(s, uint8_t(0x80 | (run - 1)));
                s.append(reinterpret_cast<const char*>(&row[size_t(x) * bytes]), size_t(bytes));
                x += run;
                continue;
            }
            int32_t raw = 1;
            while (x + raw < w && raw < 128 && !(x + raw + 1 < w && same(x + raw, x + raw + 1))) ++raw;
            Put8(s, uint8_t(raw - 1));
            s.append(reinterpret_cast<const char*>(&row[size_t(x) * bytes]), size_t(raw) * size_t(bytes));
            x += raw;
        }
    }
    // Version 2 footer (no extension area), which also lets readers recognise the file.
    Put32(s, 0);
    Put32(s, 0);
    // The footer carries an extension offset of 0 and a developer offset of 0, then the signature
    // with its dot and terminating NUL.
    s += "TRUEVISION-XFILE.";
    s += '\0';
    return s;
}

// ---- Photoshop ----

void ReadPsd(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ByteReader r(data, "PSD");
    if (r.U32BE() != 0x38425053) r.Fail("not a Photoshop file");
    const int version = r.U16BE();
    // Version 2 widens the layer-section length and the RLE row counts to 32 bits.
    if (version != 1 && version != 2) r.Fail("unsupported version");
    // Six reserved bytes follow.
    r.Skip(6);
    const int channels = r.U16BE();
    // Height comes before width in this header.
    const uint32_t hgt = r.U32BE(), w = r.U32BE();
    const int depth = r.U16BE(), mode = r.U16BE();
    enum { Bitmap = 0, Grey = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9 };
    if (channels < 1 || channels > 56) r.Fail("invalid channel count");
    switch (mode) {
        case Bitmap: case Grey: case Indexed: case Rgb: case Cmyk: case Duotone: break;
        case Multichannel: r.Fail("multichannel images are not supported");
        case Lab: r.Fail("Lab colour images are not supported");
        default: r.Fail("unsupported colour mode " + std::to_string(mode));
    }
    // Bitmap mode needs 1-bit samples. Every other accepted mode needs 8 or 16 bits.
    if (mode == Bitmap ? depth != 1 : depth != 8 && depth != 16)
        r.Fail(std::to_string(depth) + "-bit samples are not supported");
    // Bitmap, greyscale, indexed and duotone images keep one colour channel
    // (a duotone's composite is its grey channel; its inks stay in the colour data).
    const int colourChannels = mode == Rgb ? 3 : mode == Cmyk ? 4 : 1;
    if (channels < colourChannels) r.Fail("too few channels for the colour mode");
    CheckImageSize(w, hgt, 4);
    const uint32_t cmLen = r.U32BE();
    // For indexed images this holds 256 reds, then 256 greens, then 256 blues, which is why 768
    // bytes are required.
    const uint8_t* colourData = r.Take(cmLen);
    if (mode == Indexed && cmLen < 768) r.Fail("the palette is missing");
    r.Skip(r.U32BE());                                       // image resources
    r.Skip(version == 2 ? r.U64BE() : uint64_t(r.U32BE()));  // layers and masks: only the composite is read
    const int compression = r.U16BE();
    if (compression != 0 && compression != 1) r.Fail("unsupported compression");
    // Width 10 gives 2 bytes per row at 1 bit and 20 bytes at 16 bits.
    const size_t rowBytes = depth == 1 ? (size_t(w) + 7) / 8 : size_t(w) * size_t(depth / 8);
    const bool alphaAllowed = mode == Grey || mode == Rgb || mode == Cmyk || mode == Duotone;
    // Only the colour channels plus, where the mode allows it, one alpha channel are decoded. RGB
    // with 5 channels uses 4.
    const int used = std::min(channels, colourChannels + (alphaAllowed ? 1 : 0));
    // Everything is checked against the data before the planes are allocated.
    std::vector<uint32_t> counts;
    if (compression == 0) {
        if (uint64_t(used) * hgt * rowBytes > r.Left()) r.Fail();
    } else {
        // Row byte counts come first for every channel in the file, not just the ones used: 2
        // bytes each in version 1 and 4 in version 2.
        const uint64_t n = uint64_t(channels) * hgt;
        if (n * (version == 2 ? 4 : 2) > r.Left()) r.Fail();
        counts.resize(size_t(n));
        uint64_t sum = 0;
        for (auto& c : counts) {
            c = version == 2 ? r.U32BE() : r.U16BE();
            // PackBits expands at most 64-fold: a row count this small is a lie.
            if (uint64_t(c) * 64 < rowBytes) r.Fail();
            sum += c;
        }
        // The packed rows of all channels together must fit in what is left.
        if (sum > r.Left()) r.Fail();
    }
    std::vector<std::vector<uint8_t>> planes(size_t(used), std::vector<uint8_t>(size_t(w) * hgt));
    std::vector<uint8_t> row(rowBytes);
    for (int ch = 0; ch < used; ++ch) {
        for (uint32_t y = 0; y < hgt; ++y) {
            if (compression == 0) {
                std::copy_n(r.Take(rowBytes), rowBytes, row.begin());
            } else {
                const size_t start = r.Pos();
                // Counts run channel by channel, then row by row. Taking the full count skips any
                // packed bytes left after the row is filled.
                const uint8_t* src = r.Take(counts[size_t(ch) * hgt + y]);
                const size_t len = r.Pos() - start;
                size_t i = 0, n = 0;
                while (n < rowBytes) {
                    if (i >= len) r.Fail();
                    // PackBits: a value c of 0..127 copies the next c + 1 bytes, -1..-127 repeats
                    // the next byte 1 - c times (-3 gives four copies), and -128 does nothing.
                    // Input that overruns the packed count or the row fails.
                    const int8_t c = int8_t(src[i++]);
                    if (c >= 0) {
                        const size_t k = size_t(c) + 1;
                        if (i + k > len || n + k > rowBytes) r.Fail();
                        std::copy_n(src + i, k, &row[n]);
                        i += k;
                        n += k;
                    } else if (c != -128) {
                        const size_t k = size_t(1 - c);
                        if (i >= len || n + k > rowBytes) r.Fail();
                        std::fill_n(&row[n], k, src[i++]);
                        n += k;
                    }
                }
            }
            uint8_t* out = &planes[size_t(ch)][size_t(y) * w];
            if (depth == 1) {
                for (uint32_t x = 0; x < w; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black
            } else {
                const size_t step = size_t(depth / 8);
                for (uint32_t x = 0; x < w; ++x) out[x] = row[size_t(x) * step];  // high byte of 16-bit
            }
        }
    }
    // The bitmap is allocated only after every plane has decoded.
    bmp.Allocate(int32_t(w), int32_t(hgt));
    const bool alpha = used > colourChannels;
    if (alpha) bmp.EnsureAlpha();
    for (uint32_t y = 0; y < hgt; ++y) {
        TRGB* out = bmp.Row(int32_t(y));
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (mode == Rgb) {
                out[x] = CreateRGB(planes[0][i], planes[1][i], planes[2][i]);
            } else if (mode == Indexed) {
                const uint8_t k = planes[0][i];
                out[x] = CreateRGB(colourData[k], colourData[256 + k], colourData[512 + k]);
            } else if (mode == Cmyk) {
                // Photoshop stores CMYK inverted (0 = full ink).
                const int k = planes[3][i];
                // Each stored C, M and Y value is scaled by the stored K: 200 with K 128 gives 200
                // * 128 / 255 = 100.
                out[x] = CreateRGB(uint8_t(planes[0][i] * k / 255), uint8_t(planes[1][i] * k / 255),
                                   uint8_t(planes[2][i] * k / 255));
            } else {
                // Grey, bitmap and duotone images spread channel 0 over all three components.
                out[x] = TRGB{planes[0][i], planes[0][i], planes[0][i]};
            }
            if (alpha) bmp.AlphaRow(int32_t(y))[x] = planes[size_t(colourChannels)][i];
        }
    }
    // The source depth is reported even though 16-bit samples kept only their high byte.
    p.BitsPerSample = depth;
    p.SamplesPerPixel = channels;
    p.PSD_LargeDocumentFormat = version == 2;
    p.PSD_HasMergedImage = true;
}

std::string WritePsd(const TIEBitmap& bmp, const TIOParams&) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    // Version 1 files allow at most 30000 pixels a side.
    if (w > 30000 || h > 30000) throw EIEException("PSD: the image is too large for this format");
    const int channels = bmp.HasAlpha() ? 4 : 3;
    std::string s;
    // The header has version 1, reserved bytes, the channel count, height, width, 8 bits and
    // colour mode 3. It is followed by three empty sections and compression 0.
    Put32BE(s, 0x38425053);
    Put16BE(s, 1);
    s.append(6, '\0');
    Put16BE(s, uint16_t(channels));
    Put32BE(s, uint32_t(h));
    Put32BE(s, uint32_t(w));
    Put16BE(s, 8);
    Put16BE(s, 3);
    Put32BE(s, 0);  // colour mode data
    Put32BE(s, 0);  // image resources
    Put32BE(s, 0);  // layers: a flat image
    Put16BE(s, 0);  // raw planes
    s.reserve(s.size() + size_t(w) * size_t(h) * size_t(channels));
    // The data is planar and uncompressed: the whole red plane, then green, then blue, then alpha.
    for (int ch = 0; ch < channels; ++ch)
        for (int32_t y = 0; y < h; ++y) {
            const TRGB* row = bmp.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t v = ch == 0 ? row[x].r : ch == 1 ? row[x].g : ch == 2 ? row[x].b : bmp.AlphaRow(y)[x];
                s += char(v);
            }
        }
    return s;
}

}  // namespace tavelo::codec

/*
 * Edits finished ISO base media files (HEIF/AVIF and the JPEG XL container) held whole in a
 * std::string. ReadBox and EachBox walk sized boxes inside a limit and refuse any box that would
 * overrun its parent. ReplaceHeifExifItem finds the meta box's iinf and iloc children, looks up
 * the Exif item's id and then where its single extent is described, and only after every check
 * passes patches those fields and appends the payload to the trailing media data box.
 * AddJxlMetadataBoxes builds the new boxes first, then either wraps a bare codestream or inserts
 * them after the leading file-type and level boxes.
 */
#include "core/io/IsoBoxes.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace tavelo {

namespace {

// The caller must make sure `bytes` bytes exist at `at`; for example 00 00 01 02 read with 4 bytes
// gives 258.
uint64_t GetBE(const std::string& s, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// Only the low `bytes` bytes of v are written and any higher bits are dropped silently, which is
// why values are tested with Fits before they are stored.
void PutBE(std::string& s, size_t at, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[at + size_t(i)] = char(v & 0xFF);
}

std::string BE32(uint32_t v) {
    std::string s(4, '\0');
    PutBE(s, 0, v, 4);
    return s;
}

struct Box {
    size_t start = 0;  // first byte of the box
    size_t body = 0;   // first byte after the size and type
    size_t end = 0;    // one past the last byte
    std::string type;
};

// The box at `at`, which must end by `limit`.
bool ReadBox(const std::string& s, size_t at, size_t limit, Box& b) {
    // At least 8 bytes are needed for the 32-bit size and the 4-character type, and the limit may
    // not lie past the string.
    if (limit > s.size() || at > limit || limit - at < 8) return false;
    uint64_t size = GetBE(s, at, 4);
    b.start = at;
    b.type = s.substr(at + 4, 4);
    b.body = at + 8;
    // A size of 1 means a 64-bit size follows the type; a size of 0 means the box runs to the
    // limit.
    if (size == 1) {
        if (limit - at < 16) return false;
        size = GetBE(s, at + 8, 8);
        b.body = at + 16;
    } else if (size == 0) {
        size = limit - at;
    }
    // The size must cover the box's own header and stay within the limit, so a size of 4 is
    // refused because it is smaller than the 8-byte header.
    if (size < b.body - at || size > limit - at) return false;
    b.end = at + size_t(size);
    return true;
}

// The children of a box from `from` (past any full-box header) to its end.
template <class F>
bool EachBox(const std::string& s, size_t from, size_t limit, F&& f) {
    // Returns false on a malformed box, although the callback has already seen the boxes before
    // it; returns true when the walk ends or when the callback stops it by returning false.
    for (size_t at = from; at < limit;) {
        Box b;
        if (!ReadBox(s, at, limit, b)) return false;
        if (!f(b)) return true;
        at = b.end;
    }
    return true;
}

// Where one item's single extent is described inside the iloc box.
struct ExtentFields {
    size_t baseAt = 0, offsetAt = 0, lengthAt = 0;
    int baseSize = 0, offsetSize = 0, lengthSize = 0;
};

// After the 4-byte version and flags, iinf holds an entry count of 2 bytes in version 0 and 4
// bytes otherwise; only the first infe of type "Exif" is taken.
bool FindExifItemId(const std::string& s, const Box& iinf, uint32_t& id) {
    if (iinf.end - iinf.body < 6) return false;
    const int version = uint8_t(s[iinf.body]);
    size_t at = iinf.body + 4 + (version == 0 ? 2 : 4);
    bool found = false;
    EachBox(s, at, iinf.end, [&](const Box& infe) {
        if (infe.type != "infe" || infe.end - infe.body < 4) return true;
        const int v = uint8_t(s[infe.body]);
        if (v < 2) return true;  // no item type in the oldest forms
        // From infe version 2 on, the item id is 16 bits in version 2 and 32 bits after that; a
        // 2-byte protection index and then the 4-character item type follow it.
        const size_t idBytes = v == 2 ? 2 : 4;
        const size_t p = infe.body + 4;
        if (infe.end - p < idBytes + 2 + 4) return true;
        if (s.compare(p + idBytes + 2, 4, "Exif") == 0) {
            id = uint32_t(GetBE(s, p, int(idBytes)));
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool FindExtent(const std::string& s, const Box& iloc, uint32_t id, ExtentFields& out) {
    size_t at = iloc.body;
    // The guard also checks that `at` has not passed the box end, so the unsigned subtraction
    // cannot wrap.
    auto need = [&](size_t n) { return at <= iloc.end && iloc.end - at >= n; };
    if (!need(6)) return false;
    const int version = uint8_t(s[at]);
    if (version > 2) return false;
    at += 4;
    // Offset and length sizes share the first byte as nibbles; the base-offset size and, from
    // version 1 on, the index size share the second.
    const int offsetSize = uint8_t(s[at]) >> 4, lengthSize = uint8_t(s[at]) & 15;
    const int baseSize = uint8_t(s[at + 1]) >> 4, indexSize = version > 0 ? uint8_t(s[at + 1]) & 15 : 0;
    at += 2;
    for (int n : {offsetSize, lengthSize, baseSize, indexSize})
        if (n != 0 && n != 4 && n != 8) return false;
    // Item counts and item ids are 16 bits before version 2 and 32 bits in version 2.
    const int countBytes = version < 2 ? 2 : 4;
    if (!need(size_t(countBytes))) return false;
    const uint64_t items = GetBE(s, at, countBytes);
    at += size_t(countBytes);
    for (uint64_t i = 0; i < items; ++i) {
        if (!need(size_t(countBytes))) return false;
        const uint32_t itemId = uint32_t(GetBE(s, at, countBytes));
        at += size_t(countBytes);
        int method = 0;
        if (version > 0) {
            if (!need(2)) return false;
            // Only the construction method 0, data at a file offset, is accepted for the Exif
            // item.
            method = int(GetBE(s, at, 2) & 15);
            at += 2;
        }
        if (!need(2 + size_t(baseSize) + 2)) return false;
        const uint64_t dataRef = GetBE(s, at, 2);
        at += 2;
        const size_t baseAt = at;
        at += size_t(baseSize);
        const uint64_t extents = GetBE(s, at, 2);
        at += 2;
        const size_t extentBytes = size_t(indexSize + offsetSize + lengthSize);
        // The extents of every item are skipped whole, so all of them must lie inside the box.
        if (extents > 0 && !need(extentBytes * size_t(extents))) return false;
        if (itemId == id) {
            // The Exif item is rewritten only when it lives in this file as one extent whose
            // offset and length fields have room for values.
            if (method != 0 || dataRef != 0 || extents != 1 || offsetSize == 0 || lengthSize == 0) return false;
            out.offsetAt = at + size_t(indexSize);
            out.lengthAt = out.offsetAt + size_t(offsetSize);
            out.baseAt = baseAt;
            out.baseSize = baseSize;
            out.offsetSize = offsetSize;
            out.lengthSize = lengthSize;
            return true;
        }
        at += extentBytes * size_t(extents);
    }
    return false;
}

// With 4 bytes v must be below 2^32; with 8 bytes anything fits; with 0 bytes only 0 fits.
bool Fits(uint64_t v, int bytes) { return bytes >= 8 || v < (uint64_t(1) << (8 * bytes)); }

// The 12-byte signature box starts with zero bytes, so it is always used with an explicit length
// of 12, never as a C string.
const char kJxlSignature[] = "\0\0\0\x0CJXL \x0D\x0A\x87\x0A";

std::string MakeBox(const char* type, const std::string& body) {
    // With a 64-bit size the header grows by 8 more bytes, so the stored size becomes body + 16.
    const uint64_t size = uint64_t(body.size()) + 8;
    if (size <= std::numeric_limits<uint32_t>::max()) return BE32(uint32_t(size)) + std::string(type, 4) + body;
    std::string large(8, '\0');
    PutBE(large, 0, size + 8, 8);
    return BE32(1) + std::string(type, 4) + large + body;
}

}  // namespace

bool ReplaceHeifExifItem(std::string& file, const std::string& tiff) {
    Box meta, last;
    bool haveMeta = false, any = false;
    // Records the first meta box and the last top-level box; a malformed box anywhere ends the
    // edit before any change.
    if (!EachBox(file, 0, file.size(), [&](const Box& b) {
            if (b.type == "meta" && !haveMeta) {
                meta = b;
                haveMeta = true;
            }
            last = b;
            any = true;
            return true;
        }))
        return false;
    // The media data box must end the file so that bytes appended to the file land inside it; the
    // meta box needs room for its 4-byte version and flags.
    if (!haveMeta || !any || last.type != "mdat" || last.end != file.size() || meta.end - meta.body < 4)
        return false;
    Box iinf, iloc;
    bool haveIinf = false, haveIloc = false;
    // Children of meta start after its version and flags; if iinf or iloc appears twice, the later
    // one is used.
    if (!EachBox(file, meta.body + 4, meta.end, [&](const Box& b) {
            if (b.type == "iinf") iinf = b, haveIinf = true;
            if (b.type == "iloc") iloc = b, haveIloc = true;
            return true;
        }))
        return false;
    uint32_t id = 0;
    ExtentFields f;
    if (!haveIinf || !haveIloc || !FindExifItemId(file, iinf, id) || !FindExtent(file, iloc, id, f)) return false;

    // The 4 leading bytes give the offset to the TIFF header, here 0.
    const std::string payload = std::string(4, '\0') + tiff;  // no bytes before the TIFF header
    // The payload will start where the file now ends.
    const uint64_t where = file.size();
    // The position goes into the base offset when there is one, the extent's
    // offset becoming 0: some readers take the base offset for the item's
    // position and never add the extent's.
    if (!Fits(where, f.baseSize ? f.baseSize : f.offsetSize) || !Fits(payload.size(), f.lengthSize)) return false;
    // The media data box grows by the payload; one that runs to the end of the file needs no change.
    const uint64_t size32 = GetBE(file, last.start, 4);
    // A size of 1 means the 64-bit size at +8 is updated; a 32-bit size that would overflow
    // refuses the edit, so a size of 1000 with a 104-byte payload becomes 1104.
    if (size32 == 1) {
        PutBE(file, last.start + 8, GetBE(file, last.start + 8, 8) + payload.size(), 8);
    } else if (size32 != 0) {
        if (size32 + payload.size() > std::numeric_limits<uint32_t>::max()) return false;
        PutBE(file, last.start, size32 + payload.size(), 4);
    }
    // Every check has passed before this point, so a false return never leaves a partly patched
    // file.
    if (f.baseSize) PutBE(file, f.baseAt, where, f.baseSize);
    PutBE(file, f.offsetAt, f.baseSize ? 0 : where, f.offsetSize);
    PutBE(file, f.lengthAt, payload.size(), f.lengthSize);
    // Appended only after patching, so `where` matches the payload's real position.
    file += payload;
    return true;
}

bool AddJxlMetadataBoxes(std::string& file, const std::string& tiff, const std::string& xmp) {
    std::string boxes;
    if (!tiff.empty()) boxes += MakeBox("Exif", std::string(4, '\0') + tiff);
    if (!xmp.empty()) boxes += MakeBox("xml ", xmp);
    const std::string signature(kJxlSignature, 12);
    // A bare codestream begins with FF 0A; with nothing to add, either form is returned unchanged.
    if (file.size() >= 2 && uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0x0A) {
        if (boxes.empty()) return true;
        // The file-type body is brand "jxl ", minor version 0 and compatible brand "jxl "; the
        // whole codestream becomes one jxlc box after the metadata.
        const std::string ftyp = MakeBox("ftyp", std::string("jxl \0\0\0\0jxl ", 12));
        file = signature + ftyp + boxes + MakeBox("jxlc", file);
        return true;
    }
    if (file.compare(0, 12, signature) != 0) return false;
    if (boxes.empty()) return true;
    // After the file-type box and the level box that must follow it.
    size_t insertAt = 0;
    // The walk stops at the first box that is neither ftyp nor jxll, so the insertion point is the
    // end of the last such box in a row; when the first box after the signature is neither,
    // insertAt stays 0 and the edit is refused.
    EachBox(file, 12, file.size(), [&](const Box& b) {
        if (b.type == "ftyp" || b.type == "jxll") {
            insertAt = b.end;
            return true;
        }
        return false;
    });
    if (insertAt == 0) return false;
    file.insert(insertAt, boxes);
    return true;
}

}  // namespace tavelo

#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/processing/ImageProcRows.h"

namespace tavelo {

// Remembers, for one pass over part of an image, the result of a per-pixel
// operation whose output depends only on the pixel's own three bytes. Photos
// repeat colours a lot (flat areas, smooth gradients), so most pixels become
// one table probe; the result bytes are those of the operation either way.
class TColourMemo {
public:
    // Slots for a pass over `pixels` pixels: about one per eight pixels, from
    // 2^12 to 2^18 (a photo band holds hundreds of thousands of colours; a
    // small image should not pay for clearing a large table).
    explicit TColourMemo(int64_t pixels = 0) : fShift(32 - BitsFor(pixels)), fSlots(size_t(1) << BitsFor(pixels), 0) {}

    static int BitsFor(int64_t pixels) {
        int bits = 12;
        while (bits < 18 && (int64_t(1) << (bits + 3)) < pixels) ++bits;
        return bits;
    }

    static uint32_t Pack(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
    size_t Slot(uint32_t c) const { return size_t((c * 2654435761u) >> fShift); }

    // The remembered output for colour c, or false.
    bool Find(uint32_t c, uint32_t& out) const { return Find(fSlots.data(), fShift, c, out); }
    // The same probe on a table and shift the caller keeps in locals (byte
    // stores into the image could otherwise alias the members and force
    // reloads on every pixel).
    static bool Find(const uint64_t* slots, int shift, uint32_t c, uint32_t& out) {
        const uint64_t e = slots[size_t((c * 2654435761u) >> shift)];
        if ((e >> 32) != (uint64_t(c) | 0x1000000u)) return false;
        out = uint32_t(e);
        return true;
    }
    const uint64_t* Slots() const { return fSlots.data(); }
    int Shift() const { return fShift; }
    void Store(uint32_t c, uint32_t out) { fSlots[Slot(c)] = (uint64_t(c) | 0x1000000u) << 32 | out; }

private:
    int fShift;
    std::vector<uint64_t> fSlots;
};

// Runs `kernel(pixels, n)` (in place on n packed 3-byte pixels, n <= 64) only
// for the colours of the row that the memo does not know yet.
// Returns the number of pixels the memo answered.
template <class Kernel>
int32_t MemoRow(TColourMemo& memo, uint8_t* row, int32_t width, int32_t pixelStride, Kernel&& kernel) {
    constexpr int32_t kBatch = 64;
    uint8_t tmp[kBatch * 3];
    int32_t where[kBatch];
    uint32_t key[kBatch];
    const uint64_t* const slots = memo.Slots();
    const int shift = memo.Shift();
    int32_t x = 0, hits = 0;
    while (x < width) {
        int32_t n = 0;
        for (; x < width && n < kBatch; ++x) {
            uint8_t* p = row + ptrdiff_t(x) * pixelStride;
            const uint32_t c = TColourMemo::Pack(p);
            uint32_t out;
            if (TColourMemo::Find(slots, shift, c, out)) {
                p[0] = uint8_t(out);
                p[1] = uint8_t(out >> 8);
                p[2] = uint8_t(out >> 16);
                ++hits;
                continue;
            }
            tmp[n * 3] = p[0];
            tmp[n * 3 + 1] = p[1];
            tmp[n * 3 + 2] = p[2];
            where[n] = x;
            key[n] = c;
            ++n;
        }
        if (n == 0) continue;
        kernel(tmp, n);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* p = row + ptrdiff_t(where[i]) * pixelStride;
            p[0] = tmp[i * 3];
            p[1] = tmp[i * 3 + 1];
            p[2] = tmp[i * 3 + 2];
            memo.Store(key[i], TColourMemo::Pack(tmp + i * 3));
        }
    }
    return hits;
}

// The kernel on every pixel of a row, in batches of 64, without a memo.
template <class Kernel>
void KernelRow(uint8_t* row, int32_t width, int32_t pixelStride, Kernel&& kernel) {
    constexpr int32_t kBatch = 64;
    uint8_t tmp[kBatch * 3];
    for (int32_t x = 0; x < width; x += kBatch) {
        const int32_t n = width - x < kBatch ? width - x : kBatch;
        uint8_t* p = row + ptrdiff_t(x) * pixelStride;
        if (pixelStride == 3) {
            kernel(p, n);
            continue;
        }
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) tmp[i * 3 + c] = p[i * pixelStride + c];
        kernel(tmp, n);
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) p[i * pixelStride + c] = tmp[i * 3 + c];
    }
}

// A per-pixel operation on n <= 64 packed 3-byte pixels, in place, whose
// result depends only on each pixel's own bytes.
using TPixelKernel = std::function<void(uint8_t* px, int32_t n)>;

// One memo per thread for one pass: the bands a thread takes share what it
// learnt, however the rows are split. A memo that answers too few pixels
// (a noisy photo has nearly as many colours as pixels) is switched off for
// the rest of the pass: probing it would cost more than it saves.
class TThreadMemos {
public:
    struct Memo {
        explicit Memo(int64_t pixels) : memo(pixels) {}
        TColourMemo memo;
        int64_t probes = 0, hits = 0;
        bool off = false;
        // Counts a row's result; decides after a fair sample.
        void Count(int32_t width, int32_t answered) {
            probes += width;
            hits += answered;
            if (probes >= kSample && hits * 4 < probes) off = true;
        }
    };
    static constexpr int64_t kSample = 16384;

    explicit TThreadMemos(int64_t pixels) : fPixels(pixels) {}
    Memo& Mine() {
        const std::thread::id me = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(fLock);
        for (auto& m : fMemos)
            if (m.first == me) return *m.second;
        fMemos.emplace_back(me, std::make_unique<Memo>(fPixels));
        return *fMemos.back().second;
    }

private:
    int64_t fPixels;
    std::mutex fLock;
    std::vector<std::pair<std::thread::id, std::unique_ptr<Memo>>> fMemos;
};

// Runs a per-pixel kernel over all rows, each colour computed once per thread
// where colours repeat. The bytes are the kernel's either way.
inline void ApplyPixelKernel(const TPixelRows& rows, const TPixelKernel& kernel, TIEProgress* progress = nullptr) {
    if (!rows.Valid()) return;
    TThreadMemos memos(int64_t(rows.Width) * rows.Height);
    ForEachRowBand(rows.Height, progress, [&](int32_t y0, int32_t y1) {
        TThreadMemos::Memo& m = memos.Mine();
        for (int32_t y = y0; y < y1; ++y) {
            if (m.off)
                KernelRow(rows.Row(y), rows.Width, rows.PixelStride, kernel);
            else
                m.Count(rows.Width, MemoRow(m.memo, rows.Row(y), rows.Width, rows.PixelStride, kernel));
        }
    });
}

}  // namespace tavelo

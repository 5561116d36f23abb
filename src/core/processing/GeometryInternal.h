#pragma once
// Shared by the geometry sources only (Geometry.cpp, GeometryTurn.cpp,
// GeometryShear.cpp, GeometryRotate.cpp, GeometryRadial.cpp): the AVX2
// switch, the bitmap helpers and the passes one part hands to another.
#include <cstdint>

#include "core/processing/Geometry.h"

// The bicubic rotation, the radial stretch and the quarter turns have AVX2
// copies of their pixel loops, chosen at run time; the bytes are those of the
// portable loops.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVELO_GEOMETRY_AVX2 1
#include <immintrin.h>
#else
#define TAVELO_GEOMETRY_AVX2 0
#endif

namespace tavelo::detail {

inline constexpr double kPi = 3.14159265358979323846;

#if TAVELO_GEOMETRY_AVX2
// Whether the AVX2 copies run: the processor has AVX2 and vector kernels are on.
bool UseAVX2();
#endif

// A fresh bitmap of the given size, with an alpha plane when `withAlpha`.
void Prepare(TIEBitmap& out, int64_t w, int64_t h, bool withAlpha);

// Replaces bmp's pixels by out's and keeps the old store for reuse.
void Replace(TIEBitmap& bmp, TIEBitmap& out);

// Counterclockwise quarter turns (1..3) as plain pixel moves, in 64x64 tiles.
void QuarterTurn(TIEBitmap& bmp, int turns);

// The rotation by cv.rest degrees as three shears onto cv's canvas.
void ThreeShear(TIEBitmap& bmp, const TRotateCanvas& cv, TRGB bg);

}  // namespace tavelo::detail

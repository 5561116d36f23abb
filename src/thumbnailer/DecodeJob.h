#pragma once
// Decoding a whole photo in the worker program, for photos so large that a
// decoder's failure (a crash, running out of memory) must end the worker and
// not the window. The worker reads one request and answers with the decoded
// bitmap and its parameter set.
//
// Request:  "<path length> <parameter stream length>\n", the path's bytes, the
//           parameter set the decode starts from (its stream).
// Answer:   "OK <width> <height> <alpha 0/1> <damaged 0/1> <stream length>\n",
//           the parameter set after the decode (its stream), the bitmap's
//           pixels (three bytes each, rows from the top), its alpha plane when
//           it has one; or "FAIL <message>\n".
#include <QString>
#include <cstdio>
#include <string>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo::thumbs {

// The worker's side: answers one request from in on out. Returns the
// program's exit code (0 after an answer, 2 for a request it cannot read).
int RunDecodeRequest(std::FILE* in, std::FILE* out);

// The window's side: decodes file in a fresh worker (program) starting from
// base, accepting damaged files as the viewer does. Throws EIEException with
// the decoder's message, or with the reason the worker ended without an answer.
void DecodeInWorker(const QString& program, const std::string& file, const TIOParams& base, TIEBitmap& bitmap,
                    TIOParams& params, bool& damaged);

}  // namespace tavelo::thumbs

#pragma once

namespace tavelo {

// Sets exiv2 up once per process before its first use: its log muted (it reports
// harmless oddities on stderr, which belongs to our own messages), ISO media boxes
// read (HEIC, AVIF, JPEG XL), and the XMP toolkit started with a lock, so that
// threads reading XMP at the same time do not race on its namespace registry.
// Safe to call from any thread, any number of times.
void InitExiv2();

}  // namespace tavelo

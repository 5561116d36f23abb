// Metadata parsing included: the reader reads the APP segments too.
#include "ReaderFuzz.h"
TAVELO_FUZZ_READER(tavelo::codec::ReadJpegMemory, tavelo::fuzz::TReaderCheck::HeaderSize)

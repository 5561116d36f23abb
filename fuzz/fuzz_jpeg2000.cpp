// OpenJPEG underneath.
#include "ReaderFuzz.h"
TAVELO_FUZZ_READER(tavelo::codec::ReadJ2k)

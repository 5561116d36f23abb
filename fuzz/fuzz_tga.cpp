/*
 * TGA reader fuzz target using the shared harness; it checks survival only.
 */
#include "ReaderFuzz.h"
TAVELO_FUZZ_READER(tavelo::codec::ReadTga)

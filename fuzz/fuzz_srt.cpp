// The SubRip reader on arbitrary bytes.
#include "fuzz_sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_reader(data, size, tool::read_srt, tool::looks_like_srt);
    return 0;
}

// The WebVTT reader on arbitrary bytes.
#include "fuzz_sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_reader(data, size, tool::read_vtt, tool::looks_like_vtt);
    return 0;
}

// The same program as header_c.c, compiled as C++ (C++98 and C++20, chosen by the build).
#include "header_c.c"

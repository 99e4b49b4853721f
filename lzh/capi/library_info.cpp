// The parts of lzh.h's C interface that belong to no object: versions and the names of results.
#include "lzh.h"

extern "C" {

unsigned lzh_version_number(void) { return LZH_VERSION_NUMBER; }

const char* lzh_version_string(void) { return LZH_VERSION_STRING; }

const char* lzh_error_name(int code) {
    switch (code) {
        case LZH_OK: return "LZH_OK";
        case LZH_ERROR_FORMAT: return "LZH_ERROR_FORMAT";
        case LZH_ERROR_CAPACITY: return "LZH_ERROR_CAPACITY";
        case LZH_ERROR_IO: return "LZH_ERROR_IO";
        case LZH_ERROR_MEMORY: return "LZH_ERROR_MEMORY";
        case LZH_ERROR_ARGUMENT: return "LZH_ERROR_ARGUMENT";
        case LZH_ERROR_LIMIT: return "LZH_ERROR_LIMIT";
        case LZH_ERROR_SIZE: return "LZH_ERROR_SIZE";
        case LZH_ERROR_STATE: return "LZH_ERROR_STATE";
        default: return "LZH_ERROR_UNKNOWN";
    }
}

}  // extern "C"

/* Runs the C example of docs/library.md (its `unpack`, compiled beside this
 * file from the document itself) on one file.
 * Usage: example IN.lzh [EXPECTED.raw]: with EXPECTED, exit 0 when unpack gives
 * exactly those bytes; without, exit 0 when unpack refuses the input (NULL). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_all.h"

unsigned char* unpack(const void* image, size_t image_size, size_t* size);

int main(int argc, char** argv) {
    size_t image_size = 0, expected_size = 0, size = 0;
    unsigned char *image, *expected = NULL, *out;
    int ok;
    if (argc < 2 || argc > 3) return 2;
    image = read_all(argv[1], &image_size);
    if (image == NULL || (argc == 3 && (expected = read_all(argv[2], &expected_size)) == NULL)) return 2;
    out = unpack(image, image_size, &size);
    if (argc == 3)
        ok = out != NULL && size == expected_size && memcmp(out, expected, size) == 0;
    else
        ok = out == NULL;
    free(out);
    free(image);
    free(expected);
    return ok ? 0 : 1;
}

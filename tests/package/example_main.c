/* Runs the C example of docs/library.md (its `unpack`, compiled beside this
 * file from the document itself) on one file.
 * Usage: example IN.lzh [EXPECTED.raw]: with EXPECTED, exit 0 when unpack gives
 * exactly those bytes; without, exit 0 when unpack refuses the input (NULL). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

unsigned char* unpack(const void* image, size_t image_size, size_t* size);

static unsigned char* read_all(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* bytes = NULL;
    long length;
    if (f == NULL) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)length + 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)length;
    }
    fclose(f);
    return bytes;
}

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

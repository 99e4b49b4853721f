/* The package test programs' one file reader. */
#ifndef PACKAGE_TEST_READ_ALL_H
#define PACKAGE_TEST_READ_ALL_H

#include <stdio.h>
#include <stdlib.h>

/* The whole file at path in a new buffer (its size in *size), or NULL. */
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

#endif

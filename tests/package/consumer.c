/* A program of another project, in C99, built against the installed lzh
 * package: decodes an LZH file in memory and file to file, compares both with
 * the expected bytes, packs them again and unpacks the result.
 * Usage: consumer IN.lzh EXPECTED.raw OUT-PATH; exit 0 when all agree. */
#include <lzh.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_all.h"

/* The checks run as one chain: the first that does not hold returns through fail, which prints one
   line to stderr and gives main its exit code 1, while a wrong argument count exits with 2. One
   decoder serves every decode, including the one after a refusal, so the calls also show that it
   can be reused. */
static int fail(const char* what, const lzh_decoder* d) {
    fprintf(stderr, "consumer: %s: %s\n", what, d != NULL ? lzh_decoder_message(d) : "");
    return 1;
}

int main(int argc, char** argv) {
    size_t packed_size = 0, expected_size = 0, decoded_size = 0, file_size = 0;
    unsigned char *packed, *expected, *decoded, *from_file, *repacked;
    size_t repacked_size;
    lzh_decoder* d;
    lzh_encoder* e;
    if (argc != 4) return 2;
    packed = read_all(argv[1], &packed_size);
    expected = read_all(argv[2], &expected_size);
    if (packed == NULL || expected == NULL) return fail("cannot read the inputs", NULL);
    /* Compared as signed numbers, so a negative result cannot match a file size. */
    if (lzh_original_size(packed, packed_size) != (long long)expected_size) return fail("header size", NULL);

    d = lzh_decoder_new();
    if (d == NULL) return fail("no decoder", NULL);
    /* The extra byte keeps the request above zero for an empty expected file, where malloc(0) may
       return NULL; the decoder is still told expected_size. */
    decoded = malloc(expected_size + 1);
    if (lzh_decode_memory(d, packed, packed_size, decoded, expected_size, &decoded_size) != LZH_OK)
        return fail("memory form", d);
    if (decoded_size != expected_size || memcmp(decoded, expected, expected_size) != 0)
        return fail("memory form output differs", NULL);

    if (lzh_decode_file(d, argv[1], argv[3]) != LZH_OK) return fail("file form", d);
    from_file = read_all(argv[3], &file_size);
    /* The sizes are compared first, so memcmp never reads past the end of a shorter file. */
    if (from_file == NULL || file_size != expected_size || memcmp(from_file, expected, expected_size) != 0)
        return fail("file form output differs", NULL);
    /* The unpacked bytes stand in for a damaged image, so EXPECTED.raw must not itself pass as
       one; another error code fails too. */
    if (lzh_decode_memory(d, expected, expected_size, decoded, expected_size, NULL) != LZH_ERROR_FORMAT)
        return fail("plain bytes were not refused", NULL);
    printf("refused as expected: %s\n", lzh_decoder_message(d));

    repacked = malloc(lzh_encode_bound(expected_size));
    e = lzh_encoder_new();
    /* The tests run left to right, so neither encoder call sees a NULL encoder or buffer. */
    if (repacked == NULL || e == NULL || lzh_encoder_set_parse(e, LZH_PARSE_GREEDY) != LZH_OK ||
        lzh_encode_memory(e, expected, expected_size, repacked, lzh_encode_bound(expected_size), &repacked_size) !=
            LZH_OK)
        return fail("encode", NULL);
    lzh_encoder_free(e);
    if (lzh_decode_memory(d, repacked, repacked_size, decoded, expected_size, &decoded_size) != LZH_OK ||
        decoded_size != expected_size || memcmp(decoded, expected, expected_size) != 0)
        return fail("round trip", d);
    lzh_decoder_free(d);
    printf("consumer: %zu bytes decoded in memory and from a file, packed to %zu and back\n", expected_size,
           repacked_size);
    free(packed);
    free(expected);
    free(decoded);
    free(from_file);
    free(repacked);
    return 0;
}

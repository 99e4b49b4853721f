/* The LZH library's C interface (C99): decoding and encoding the LZH format
 * ("!HZL" header, LZSS with a 4,096-byte window and an adaptive Huffman code).
 *
 * A decoder object holds everything one decompression needs (64 KiB of block
 * buffers and the 8.5 KiB of work tables), obtained once by lzh_decoder_new;
 * decoding allocates nothing more. One object serves one call at a time; any
 * number of objects decode at once in different threads. The encoder keeps no
 * state between calls and may be called from any number of threads at once.
 *
 * No C++ exception leaves these functions. Functions that report success
 * return 0 on success and a nonzero LZH_ERROR_... value on failure; the
 * decoder's message then says why, in the library's words.
 *
 * Linking: with the shared library (lzh::lzh, or pkg-config lzh) nothing is
 * needed; with the static library on Windows define LZH_STATIC before including
 * this header (lzh::lzh_static and `pkg-config --static lzh` do it). */
#ifndef LZH_H
#define LZH_H

#include <stddef.h>

#if defined(_WIN32) && !defined(LZH_STATIC)
#if defined(LZH_BUILDING_DLL)
#define LZH_API __declspec(dllexport)
#else
#define LZH_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define LZH_API __attribute__((visibility("default")))
#else
#define LZH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the functions that can fail. */
enum {
    LZH_OK = 0,
    LZH_ERROR_FORMAT = 1,   /* not an LZH image, a damaged header, or a damaged or truncated bitstream */
    LZH_ERROR_CAPACITY = 2, /* the header's size is larger than the output buffer */
    LZH_ERROR_IO = 3,       /* a file could not be opened, created, read or written */
    LZH_ERROR_MEMORY = 4,   /* memory ran out */
    LZH_ERROR_ARGUMENT = 5  /* a null pointer where an object or a buffer is needed */
};

typedef struct lzh_decoder lzh_decoder;

/* A new decoder, or NULL when memory is exhausted. */
LZH_API lzh_decoder* lzh_decoder_new(void);
/* Releases a decoder; NULL is ignored. */
LZH_API void lzh_decoder_free(lzh_decoder* d);

/* The header's OriginalSize (0 to 2,147,483,647), or -1 if in_size bytes at in
 * do not begin with a valid LZH header (the signature and a size that is not negative). */
LZH_API long long lzh_original_size(const void* in, size_t in_size);

/* Decodes a whole LZH image (header and bitstream) into out. The header's size
 * is checked against out_capacity before anything is written. On success
 * *out_size (when out_size is not NULL) is the number of bytes written; on
 * failure it is 0 and the content of out is unspecified. */
LZH_API int lzh_decode_memory(lzh_decoder* d, const void* in, size_t in_size, void* out, size_t out_capacity,
                              size_t* out_size);

/* Decodes the LZH file in_path into a new file out_path (an existing file is
 * replaced). The output is deleted after any failure that follows its creation;
 * a failure before it leaves a file already at out_path as it was. Both files
 * are opened without sharing. Paths are UTF-8, on Windows too (where they are
 * opened as UTF-16, so every name a folder can hold works). */
LZH_API int lzh_decode_file(lzh_decoder* d, const char* in_path, const char* out_path);

/* Why the last call on d failed, or "" after a success; valid until the next call on d.
 * For a NULL d, a fixed text. */
LZH_API const char* lzh_decoder_message(const lzh_decoder* d);

/* How the compressor cuts the input into literals and copies. */
typedef enum lzh_parse {
    LZH_PARSE_COST_BASED = 0, /* the cheapest tokens by the model's code lengths: the smaller output */
    LZH_PARSE_GREEDY = 1      /* always the longest copy: faster, about 2.5 % larger */
} lzh_parse;

/* The largest LZH image lzh_encode_memory can make of in_size bytes, or 0 when
 * in_size is larger than the format's limit of 2,147,483,647 bytes. */
LZH_API size_t lzh_encode_bound(size_t in_size);

/* Compresses in_size bytes into a whole LZH image at out. With out_capacity at
 * least lzh_encode_bound(in_size) it fails only when memory runs out. Returns
 * the image's size, or 0 on failure (input over the limit, an output buffer
 * that is too small, memory exhausted, or a NULL pointer with a size above 0). */
LZH_API size_t lzh_encode_memory(const void* in, size_t in_size, void* out, size_t out_capacity, lzh_parse parse);

#ifdef __cplusplus
}
#endif

#endif /* LZH_H */

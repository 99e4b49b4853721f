/* The LZH library's C interface (C99): decoding and encoding the LZH format
 * ("!HZL" header, LZSS with a 4,096-byte window and an adaptive Huffman code).
 *
 * Objects. A decoder (lzh_decoder_new) holds everything its decompressions need
 * (the block buffers, the work tables and the state of one stream); decoding
 * allocates nothing more. Both objects can take their memory from a caller's
 * allocator (lzh_decoder_new_with, lzh_encoder_new_with). An encoder (lzh_encoder_new) holds its settings and the
 * state of one stream. One object serves one call at a time; any number of
 * objects work at once in different threads.
 *
 * Results. No C++ exception leaves these functions. Functions that can fail
 * return LZH_OK (0) on success and one of the LZH_ERROR_... codes below on
 * failure; lzh_decoder_message / lzh_encoder_message then say why, in the
 * library's words, and lzh_error_name names the code. Every pointer and count
 * handed in is checked: a NULL object, a NULL buffer with a size above 0 or a
 * position past its buffer's size gives LZH_ERROR_ARGUMENT, never a crash.
 *
 * Files. No failed call deletes, truncates or replaces a file that existed
 * before it: outputs are written under a new temporary name beside the target
 * and renamed into place only after a complete, checked and flushed write.
 * No call replaces a device or FIFO: one at the output's path is written into.
 *
 * Linking: with the shared library (lzh::lzh, or pkg-config lzh) nothing is
 * needed; with the static library define LZH_STATIC before including this
 * header (lzh::lzh_static and `pkg-config --static lzh` do it). */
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

/* --- version ------------------------------------------------------------ */

#define LZH_VERSION_MAJOR 2
#define LZH_VERSION_MINOR 0
#define LZH_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH, as lzh_version_number returns it. */
#define LZH_VERSION_NUMBER (LZH_VERSION_MAJOR * 10000 + LZH_VERSION_MINOR * 100 + LZH_VERSION_PATCH)
#define LZH_VERSION_STRING "2.0.0"

/* The version of the library linked at run time, which may differ from the
 * header's LZH_VERSION_NUMBER / LZH_VERSION_STRING. */
LZH_API unsigned lzh_version_number(void);
LZH_API const char* lzh_version_string(void);

/* --- results ------------------------------------------------------------ */

/* The values are stable: they never change meaning in later versions. */
enum {
    LZH_OK = 0,
    LZH_ERROR_FORMAT = 1,   /* not an LZH image, a damaged header, or a damaged or truncated bitstream */
    LZH_ERROR_CAPACITY = 2, /* the header's size is larger than the output buffer */
    LZH_ERROR_IO = 3,       /* a file could not be opened, created, read or written, or a procedure failed */
    LZH_ERROR_MEMORY = 4,   /* memory ran out */
    LZH_ERROR_ARGUMENT = 5, /* a NULL pointer, a position past its buffer, or a value outside its enumeration */
    LZH_ERROR_LIMIT = 6,    /* an input larger than the format's limit of 2,147,483,647 bytes */
    LZH_ERROR_SIZE = 7,     /* the encoder's input ended before, or went on past, the size declared for it */
    LZH_ERROR_STATE = 8     /* a stream call on an object with no stream begun, or whose stream failed */
};

/* The code's name ("LZH_OK", "LZH_ERROR_FORMAT", ...), or "LZH_ERROR_UNKNOWN"
 * for a value that is none of them. Never NULL. */
LZH_API const char* lzh_error_name(int code);

/* --- buffers of the streaming calls ----------------------------------------- */

/* The calls take bytes from src + pos up to src + size and advance pos over
 * what they took; they put bytes at dst + pos up to dst + size and advance pos
 * over what they wrote. pos > size is LZH_ERROR_ARGUMENT. */
typedef struct lzh_in_buffer {
    const void* src;
    size_t size;
    size_t pos;
} lzh_in_buffer;

typedef struct lzh_out_buffer {
    void* dst;
    size_t size;
    size_t pos;
} lzh_out_buffer;

/* --- memory ------------------------------------------------------------- */

/* A caller's allocator for an object's memory, as zlib's zalloc/zfree: alloc
 * returns size bytes aligned for any object (as malloc does), or NULL when it
 * has none; free gives back a block that alloc returned (never NULL). opaque is
 * handed to both. The object keeps a copy of the struct, so the caller need not
 * keep it; alloc and free must stay usable until the object is freed. The
 * library calls them one at a time (never from two threads at once, whatever
 * the objects), so they need not be safe for threads. A decoder, and an
 * encoder with one thread, call them only inside calls on the object, on the
 * thread that makes the call; an encoder with several threads also calls them
 * from its worker threads, which during a stream go on finding matches between
 * lzh_encode_stream calls. alloc and free may use the library themselves,
 * except for an encoder with several threads, which they must neither make
 * nor drive: its workers would wait for the very call that waits for them.
 * What an object takes from it is stated with the object's constructor below. */
typedef struct lzh_allocator {
    void* (*alloc)(void* opaque, size_t size);
    void (*free)(void* opaque, void* address);
    void* opaque;
} lzh_allocator;

/* --- decoding ----------------------------------------------------------- */

typedef struct lzh_decoder lzh_decoder;

/* A new decoder, or NULL when memory is exhausted. */
LZH_API lzh_decoder* lzh_decoder_new(void);
/* The same with every byte of the decoder's memory from allocator (NULL: the
 * C++ heap, as lzh_decoder_new), in 7 blocks taken here: the object (about
 * 1.2 KiB), the two block buffers of 32,784 bytes each and the four work tables
 * (4,096 + 1,256 + 1,882 + 1,254 bytes), each block with a header of up to 32
 * bytes: about 74 KiB in all, fixed for any image and any form. No decoding
 * call takes more from it; the file form alone also holds its two paths and
 * its temporary file's name for the call (on the C++ heap). NULL when the
 * allocator has no memory, or when it lacks alloc or free. */
LZH_API lzh_decoder* lzh_decoder_new_with(const lzh_allocator* allocator);
/* Releases a decoder; NULL is ignored. */
LZH_API void lzh_decoder_free(lzh_decoder* d);

/* Why the last call on d failed, or "" after a success; valid until the next call on d.
 * For a NULL d, a fixed text. */
LZH_API const char* lzh_decoder_message(const lzh_decoder* d);

/* The header's OriginalSize (0 to 2,147,483,647), or -1 if in_size bytes at in
 * do not begin with a valid LZH header (the signature and a size that is not negative). */
LZH_API long long lzh_original_size(const void* in, size_t in_size);

/* Decodes a whole LZH image (header and bitstream) into out. The header's size
 * is checked against out_capacity before anything is written. On success
 * *out_size (when out_size is not NULL) is the number of bytes written; on
 * failure it is 0 and the content of out is unspecified. */
LZH_API int lzh_decode_memory(lzh_decoder* d, const void* in, size_t in_size, void* out, size_t out_capacity,
                              size_t* out_size);

/* Decodes the LZH file in_path into out_path. The output is written under a new
 * temporary name in out_path's folder, flushed, and renamed over out_path only
 * after the whole image decoded and the flush and the close succeeded; after
 * any failure a file already at out_path is as it was and no temporary file is
 * left. A link at out_path is replaced itself, never written through; an
 * output that is the input (by name or through a link) is refused
 * (LZH_ERROR_IO). A device, FIFO or socket at out_path (on Windows NUL, CON, a
 * pipe) is written into and never replaced: it keeps what was written before a
 * failure. The input is opened for shared reading: any number of decoders read
 * one file at once. Paths are UTF-8, on Windows too (where they are opened as
 * UTF-16, so every name a folder can hold works). */
LZH_API int lzh_decode_file(lzh_decoder* d, const char* in_path, const char* out_path);

/* Streaming: the image in pieces of any size, the output in pieces of any size,
 * in the memory of the decoder alone (never more for a larger image).
 *
 * lzh_decode_stream_begin starts a new stream on d, dropping one in progress.
 * Each lzh_decode_stream call then takes what input it can from in and writes
 * what output it can to out, and returns LZH_OK while no error is found. Call it
 * again with more input when it took all of in, or with more room when it
 * filled out. input_ends is nonzero on the call whose in holds the input's last
 * byte (and on every call after it): only then can a stream that is cut short
 * be told from one whose next piece is still to come, and it then fails as the
 * one-shot forms fail on the same bytes, with the same code and message.
 * *finished becomes 1 (0 until then) once the header's OriginalSize bytes have
 * all been written to out; later calls do nothing and report 1 again.
 *
 * The output is byte for byte that of lzh_decode_memory on the same image, and
 * every failure is the one lzh_decode_memory reports for it. After a failure the
 * stream is over: further calls return LZH_ERROR_STATE until the next begin.
 * A bad argument is refused (LZH_ERROR_ARGUMENT) without touching the stream.
 * A one-shot call on d (lzh_decode_memory, lzh_decode_file) uses the same
 * memory and ends a stream in progress. */
LZH_API int lzh_decode_stream_begin(lzh_decoder* d);
LZH_API int lzh_decode_stream(lzh_decoder* d, lzh_in_buffer* in, lzh_out_buffer* out, int input_ends,
                              int* finished);

/* The header's OriginalSize once the stream's header has been taken, else -1. */
LZH_API long long lzh_decode_stream_size(const lzh_decoder* d);

/* The input bytes the stream occupies: the header and the bitstream up to its
 * last byte any of whose bits were used. Final once the stream has finished;
 * 0 before it. The decoder may take a few bytes beyond them into its own memory
 * before it knows the stream has ended, so in->pos can stand past this count:
 * bytes of input after it are data that follows the stream. */
LZH_API unsigned long long lzh_decode_stream_input_used(const lzh_decoder* d);

/* --- encoding ----------------------------------------------------------- */

/* How the compressor cuts the input into literals and copies. */
typedef enum lzh_parse {
    LZH_PARSE_COST_BASED = 0, /* the cheapest tokens by costs estimated from the input: the smaller output */
    LZH_PARSE_GREEDY = 1      /* always the longest copy: faster, about 2.5 % larger */
} lzh_parse;

/* The largest LZH image the encoder makes of n input bytes, for any input of
 * that size and either parse: 8 + ceil(21 n / 8) bytes up to n = 2,027, and
 * 8 + ceil((31 n + 22,294) / 16), about 1.94 n, above (docs/format.md, "The
 * encoder's worst case", proves both and gives what hard inputs reach: about
 * 1.124 n). No intermediate value exceeds the result, which fits a 32-bit
 * size_t for every n up to 2,147,483,647; the macro evaluates n several times.
 * lzh_encode_bound returns the same, or 0 when in_size is over the format's limit. */
#define LZH_ENCODE_BOUND(n)                                                                      \
    ((size_t)(n) <= 2027u                                                                        \
         ? (size_t)(n) * 2u + (size_t)(n) / 8u * 5u + ((size_t)(n) % 8u * 5u + 7u) / 8u + 8u    \
         : (size_t)(n) + (size_t)(n) / 16u * 15u + ((size_t)(n) % 16u * 15u + 22309u) / 16u + 8u)
LZH_API size_t lzh_encode_bound(size_t in_size);

typedef struct lzh_encoder lzh_encoder;

/* A new encoder (cost-based parse, one thread), or NULL when memory is exhausted. */
LZH_API lzh_encoder* lzh_encoder_new(void);
/* The same with every block of the encoder's memory from allocator (NULL: the
 * C++ heap, as lzh_encoder_new), in the calling thread and in its worker
 * threads: the object, and from the first encoding on its stream state, text
 * window, match tables, parse and coder (about 0.4 MiB for one thread, kept for
 * the next encoding), the image's bytes waiting to be written out, the parse's
 * lists of matches, with several threads the workers' match tables and the
 * segments they have parsed ahead (about 5 MB a thread up to 8 threads, at most
 * about 52 MB, for one stream), and the file form's two 64 KiB pieces. Not
 * from it: the worker threads' stacks and the system's own thread and lock
 * objects, the text of a failure other than running out of memory while it is
 * made, and the file form's two paths and its temporary file's name, held for
 * the call (on the C++ heap). NULL when the allocator has no memory, or when it
 * lacks alloc or free. */
LZH_API lzh_encoder* lzh_encoder_new_with(const lzh_allocator* allocator);
/* Releases an encoder; NULL is ignored. */
LZH_API void lzh_encoder_free(lzh_encoder* e);

/* Why the last call on e failed, or "" after a success; valid until the next call on e.
 * For a NULL e, a fixed text. */
LZH_API const char* lzh_encoder_message(const lzh_encoder* e);

/* Settings for the encodings that begin after them. A parse outside lzh_parse is
 * LZH_ERROR_ARGUMENT. threads is the number of threads that find copies and,
 * with the cost-based parse, parse the input's segments (1 by default; 0: one
 * per processor this process may run on, as its affinity mask and, on Linux,
 * its cgroup's CPU quota allow; more than 16 count as 16, as the coding in one
 * thread cannot use more), besides the calling thread, which codes (and, with
 * the greedy parse, parses). The output is byte for byte the same for every
 * thread count. */
LZH_API int lzh_encoder_set_parse(lzh_encoder* e, lzh_parse parse);
LZH_API int lzh_encoder_set_threads(lzh_encoder* e, unsigned threads);

/* Compresses in_size bytes into a whole LZH image at out. With out_capacity at
 * least lzh_encode_bound(in_size) it fails only when memory runs out; with less
 * it may fail with LZH_ERROR_CAPACITY as soon as out is full. On success
 * *out_size (when not NULL) is the image's size; on failure it is 0 and the
 * content of out is unspecified. */
LZH_API int lzh_encode_memory(lzh_encoder* e, const void* in, size_t in_size, void* out, size_t out_capacity,
                              size_t* out_size);

/* Compresses the regular file in_path into the LZH file out_path, with the
 * promise of lzh_decode_file: the image is written under a new temporary name
 * in out_path's folder and renamed over out_path only when complete and
 * flushed; after any failure a file already at out_path is as it was and no
 * temporary file is left. An output that is the input (by name or through a
 * link) is refused (LZH_ERROR_IO). A device, FIFO or socket at out_path is
 * written into, never replaced (a failure may then have written part of the
 * image into it); a link there is replaced itself, never written through.
 * An input that is not a regular file (its size, which the header states
 * first, is not known beforehand) is LZH_ERROR_IO; one over the format's limit
 * LZH_ERROR_LIMIT; one whose size changes while it is read LZH_ERROR_SIZE.
 * Paths are UTF-8, as for lzh_decode_file. The image is byte for byte that of
 * lzh_encode_memory on the file's bytes; a stream in progress on e goes on. */
LZH_API int lzh_encode_file(lzh_encoder* e, const char* in_path, const char* out_path);

/* Streaming: the header states the input's size first, so a stream begins with
 * it (0 to 2,147,483,647, else LZH_ERROR_LIMIT). Each lzh_encode_stream call takes
 * what input it can from in and writes what output it can to out; call it again
 * with more input when it took all of in, or with more room when it filled out.
 * input_ends is nonzero on the call whose in holds the input's last byte.
 * Input that ends before the declared size, or goes on past it, is LZH_ERROR_SIZE.
 * *finished becomes 1 once the whole image has been written to out.
 *
 * The image is byte for byte that of lzh_encode_memory on the same input and
 * settings; memory stays bounded by the window and the encoder's buffers,
 * never by the input's size. After a failure the stream is over: further calls
 * return LZH_ERROR_STATE until the next begin. */
LZH_API int lzh_encode_stream_begin(lzh_encoder* e, long long original_size);
LZH_API int lzh_encode_stream(lzh_encoder* e, lzh_in_buffer* in, lzh_out_buffer* out, int input_ends,
                              int* finished);

#ifdef __cplusplus
}
#endif

#endif /* LZH_H */

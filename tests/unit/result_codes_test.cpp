// Every result code of lzh.h, reached through the C interface, with the file
// primitives' fault hooks where a failure of the system is needed. The code
// comes from the kind the failure was raised with, never from its text: a
// failed read and a file that is too short share the format's message and
// still differ in their codes.
#include "lzh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lzh/fileio/file_io_test_access.h"
#include "support/c_objects.h"
#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using lzh::fileio::testaccess::TCall;
using testsupport::TBytes;
using testsupport::TDecoderPtr;
using testsupport::TEncoderPtr;
using testsupport::TStreamBuilder;

// An allocator whose blocks run out after a given number.
struct TRationedMemory {
    // With the default of 0 the first request already fails.
    int Left = 0;
    // The opaque pointer carries the ration back in, so the function needs no global state. Left
    // stops at 0 and is not counted below it, so after the first refusal the later requests are
    // refused too.
    static void* Alloc(void* opaque, size_t size) {
        auto& self = *static_cast<TRationedMemory*>(opaque);
        if (self.Left == 0) return nullptr;
        --self.Left;
        return std::malloc(size);
    }
    // A freed block does not raise Left again: the ration counts the allocations made, not the
    // blocks held at one time.
    static void Free(void*, void* block) { std::free(block); }
};

// The members are public because the cases are lambdas outside the class and reach the paths
// through the fixture reference they are given.
class ResultCodesTest : public ::testing::Test {
   public:
    // The faults are state shared by the whole program, so what an earlier test left is cleared
    // before anything else here. Good is an image of 21 bytes: one literal and a copy of 20 that
    // repeats it.
    void SetUp() override {
        lzh::fileio::testaccess::ClearFaults();
        testsupport::WriteFile(Good, TStreamBuilder().Literal('a').Copy(20, 0).File(21));
        testsupport::WriteFile(Plain, testsupport::Text("plain text, no image"));
        testsupport::WriteFile(Old, testsupport::Text("old"));
    }
    // Runs also when an assertion ended the test early, so an unused fault does not reach the next
    // test.
    void TearDown() override { lzh::fileio::testaccess::ClearFaults(); }

    // Must stay above the three paths: members are initialised in the order of their declaration,
    // and the paths are built from Dir.
    testsupport::TTempDir Dir;
    const std::string Good = Dir / "good.lzh";
    const std::string Plain = Dir / "plain.txt";
    const std::string Old = Dir / "old.bin";
};

// A call's result and the message of the object it was made on.
struct TOutcome {
    int Code;
    std::string Message;
};
// The code comes in as an argument, so the call that produces it has ended before the body reads
// the message. The message is copied into a string, which lets the outcome outlive the object; the
// case with rationed memory needs that, as its encoder is gone when the lambda returns.
TOutcome Of(lzh_decoder* d, int code) { return {code, lzh_decoder_message(d)}; }
TOutcome Of(lzh_encoder* e, int code) { return {code, lzh_encoder_message(e)}; }

// One row of the table. The call gets a decoder and an encoder made for this row alone and uses
// the one it needs.
struct TCase {
    const char* what;
    int code;
    // Compared as a prefix, so that a path or other varying text after it need not be spelled out.
    // An empty prefix accepts every message.
    std::string message;  // what the object's message begins with
    std::function<TOutcome(ResultCodesTest&, lzh_decoder*, lzh_encoder*)> call;
};

// Makes the nth call of one file primitive go wrong during a decode. Without a limit the call
// fails, which the cases expect as LZH_ERROR_IO; with a limit it delivers only that many bytes,
// which they expect as LZH_ERROR_FORMAT. For reads the cases count the signature as 1, the size as
// 2 and the first block as 3.
TOutcome DecodeFileWithFault(const std::string& in, const std::string& out, lzh_decoder* d, TCall call, int nth,
                             int limit = -1) {
    // The fault has to be set right before the decode, or another use of the file primitives could
    // take its place in the count.
    lzh::fileio::testaccess::InjectFault(call, nth, limit);
    return Of(d, lzh_decode_file(d, in.c_str(), out.c_str()));
}

// The encoder's counterpart, for outright failures only. Its read 1 is already a block of the
// input, as there is no header to read first.
TOutcome EncodeFileWithFault(const std::string& in, const std::string& out, lzh_encoder* e, TCall call, int nth) {
    lzh::fileio::testaccess::InjectFault(call, nth);
    return Of(e, lzh_encode_file(e, in.c_str(), out.c_str()));
}

TEST_F(ResultCodesTest, EveryCodeThroughTheCInterface) {
    // The array includes the terminating zero, so sizeof plain is 9, not 8.
    const unsigned char plain[] = "no image";
    // The same image as the file Good, for the calls that decode from memory.
    const TBytes image = TStreamBuilder().Literal('a').Copy(20, 0).File(21);
    // The rows run from top to bottom on the same files, and some rewrite them, so their order
    // matters. Lambdas that capture by reference use plain and image, which live until the end of
    // the test.
    const std::vector<TCase> cases = {
        {"decoded", LZH_OK, "",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return Of(d, lzh_decode_file(d, t.Good.c_str(), t.Old.c_str()));
         }},
        {"memory: not an image", LZH_ERROR_FORMAT, "Lzrw1 : input : NOT A COMPRESSED FILE !",
         [&](ResultCodesTest&, lzh_decoder* d, lzh_encoder*) {
             unsigned char out[16];
             return Of(d, lzh_decode_memory(d, plain, sizeof plain, out, sizeof out, nullptr));
         }},
        {"file: not an image", LZH_ERROR_FORMAT, "Lzrw1 : ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return Of(d, lzh_decode_file(d, t.Plain.c_str(), t.Old.c_str()));
         }},
        {"file: the signature read cut short", LZH_ERROR_FORMAT, "Lzrw1 : ERROR READING FROM ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             // Two bytes of the signature arrive and no error is reported, so the file counts as
             // too short.
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Read, 1, 2);
         }},
        {"file: the signature read fails", LZH_ERROR_IO, "Lzrw1 : ERROR READING FROM ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             // Same read and same message prefix as the row before, but without a limit: only the
             // code tells the two apart.
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Read, 1);
         }},
        {"file: the size read cut short", LZH_ERROR_FORMAT, "Lzrw1 : ERROR READING FROM ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Read, 2, 3);
         }},
        {"file: the size read fails", LZH_ERROR_IO, "Lzrw1 : ERROR READING FROM ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Read, 2);
         }},
        {"file: a block read fails", LZH_ERROR_IO, "Lzrw1/LZH : READ ERROR ON ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             // Signature and size take reads 1 and 2, so the third is the first one for the
             // bitstream.
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Read, 3);
         }},
        {"file: the bitstream ends early", LZH_ERROR_FORMAT, "LZH : Unexpected end of compressed data",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             // A valid header that promises 100 bytes, with no bitstream after it. This replaces
             // the text in Plain: the row that decodes Plain as no image must come earlier, and
             // the encoder rows below compress these header bytes instead, which serve as well as
             // any input.
             testsupport::WriteFile(t.Plain, testsupport::HeaderBytes(0x4C5A4821, 100));
             return Of(d, lzh_decode_file(d, t.Plain.c_str(), t.Old.c_str()));
         }},
        {"file: a block write fails", LZH_ERROR_IO, "Lzrw1 : ERROR WRITING TO ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Write, 1);
         }},
        {"file: the flush fails", LZH_ERROR_IO, "Lzrw1 : Outputfile ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Flush, 1);
         }},
        {"file: the close fails", LZH_ERROR_IO, "Lzrw1 : Outputfile ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             return DecodeFileWithFault(t.Good, t.Old, d, TCall::Close, 1);
         }},
        {"file: no input", LZH_ERROR_IO, "Lzrw1 : Inputfile ",
         [](ResultCodesTest& t, lzh_decoder* d, lzh_encoder*) {
             // The name is never created in the temporary folder, so opening the input is what
             // fails.
             return Of(d, lzh_decode_file(d, (t.Dir / "missing").c_str(), t.Old.c_str()));
         }},
        {"memory: too small a buffer", LZH_ERROR_CAPACITY, "Lzrw1 : output : 21 bytes do not fit in 20 !",
         [&](ResultCodesTest&, lzh_decoder* d, lzh_encoder*) {
             // One byte less than the 21 that the image declares; the message gives both numbers.
             unsigned char out[20];
             return Of(d, lzh_decode_memory(d, image.data(), image.size(), out, sizeof out, nullptr));
         }},
        {"encoder: too small a buffer", LZH_ERROR_CAPACITY, "LZH : the image does not fit",
         [&](ResultCodesTest&, lzh_decoder*, lzh_encoder* e) {
             // The signature and the 32-bit size take 8 bytes, which leaves a single byte for the
             // coded form of the 9 input bytes.
             unsigned char out[9];
             return Of(e, lzh_encode_memory(e, plain, sizeof plain, out, sizeof out, nullptr));
         }},
        {"encoder file: a write fails", LZH_ERROR_IO, "Lzrw1 : ERROR WRITING TO ",
         [](ResultCodesTest& t, lzh_decoder*, lzh_encoder* e) {
             return EncodeFileWithFault(t.Plain, t.Old, e, TCall::Write, 1);
         }},
        {"encoder file: the flush fails", LZH_ERROR_IO, "Lzrw1 : Outputfile ",
         [](ResultCodesTest& t, lzh_decoder*, lzh_encoder* e) {
             return EncodeFileWithFault(t.Plain, t.Old, e, TCall::Flush, 1);
         }},
        {"encoder file: a read fails", LZH_ERROR_IO, "Lzrw1/LZH : READ ERROR ON ",
         [](ResultCodesTest& t, lzh_decoder*, lzh_encoder* e) {
             return EncodeFileWithFault(t.Plain, t.Old, e, TCall::Read, 1);
         }},
        {"encoder: memory runs out", LZH_ERROR_MEMORY, "LZH : out of memory",
         [&](ResultCodesTest&, lzh_decoder*, lzh_encoder*) {
             // Declared before the encoder that uses it, so it is destroyed after it. The one
             // block goes to the encoder object, and the first request made while encoding is
             // refused.
             TRationedMemory memory{1};  // the object alone
             const lzh_allocator allocator{TRationedMemory::Alloc, TRationedMemory::Free, &memory};
             const TEncoderPtr rationed(lzh_encoder_new_with(&allocator));
             unsigned char out[64];
             return Of(rationed.get(), lzh_encode_memory(rationed.get(), plain, sizeof plain, out, sizeof out, nullptr));
         }},
        {"a NULL buffer with bytes", LZH_ERROR_ARGUMENT, "LZH : no input buffer",
         [](ResultCodesTest&, lzh_decoder* d, lzh_encoder*) {
             unsigned char out[4];
             // What is refused is a null pointer together with a size above 0; the stream case at
             // the end of the table passes null with size 0 and gets a different code.
             return Of(d, lzh_decode_memory(d, nullptr, 4, out, sizeof out, nullptr));
         }},
        {"a parse outside the enumeration", LZH_ERROR_ARGUMENT, "LZH : unknown parse",
         [](ResultCodesTest&, lzh_decoder*, lzh_encoder* e) {
             // A value from outside the program, as a C caller may pass it.
             const int outsideTheEnumeration = std::atoi("7");
             return Of(e, lzh_encoder_set_parse(e, static_cast<lzh_parse>(outsideTheEnumeration)));
         }},
        {"a stream over the format's limit", LZH_ERROR_LIMIT, "LZH : input larger than the format's limit",
         [](ResultCodesTest&, lzh_decoder*, lzh_encoder* e) { return Of(e, lzh_encode_stream_begin(e, 2147483648LL)); }},
        {"a stream's input past its declared size", LZH_ERROR_SIZE, "LZH : the input goes on past",
         [&](ResultCodesTest&, lzh_decoder*, lzh_encoder* e) {
             // Declares 2 bytes, and the next call offers 9 with the end flag set. The outcome is
             // taken from that second call.
             lzh_encode_stream_begin(e, 2);
             unsigned char out[64];
             lzh_in_buffer in{plain, sizeof plain, 0};
             lzh_out_buffer o{out, sizeof out, 0};
             int finished = 0;
             return Of(e, lzh_encode_stream(e, &in, &o, 1, &finished));
         }},
        {"a stream call with no stream begun", LZH_ERROR_STATE, "LZH : no stream begun",
         [](ResultCodesTest&, lzh_decoder* d, lzh_encoder*) {
             unsigned char out[4];
             lzh_in_buffer in{nullptr, 0, 0};
             lzh_out_buffer o{out, sizeof out, 0};
             int finished = 0;
             // The decoder is new and lzh_decode_stream_begin was not called, so the state alone
             // decides the result.
             return Of(d, lzh_decode_stream(d, &in, &o, 1, &finished));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects for each row keep a message, a chosen parse or an open stream of one row out
        // of the next.
        const TDecoderPtr d(lzh_decoder_new());
        const TEncoderPtr e(lzh_encoder_new());
        lzh::fileio::testaccess::ClearFaults();
        const TOutcome outcome = c.call(*this, d.get(), e.get());
        // Cleared again at once, because a fault whose nth call was not reached would still be
        // waiting.
        lzh::fileio::testaccess::ClearFaults();
        // Names are compared instead of numbers so that a failure can be read without the header
        // at hand. This tells codes apart only as long as their names differ.
        EXPECT_STREQ(lzh_error_name(outcome.Code), lzh_error_name(c.code));
        // substr stops at the end of a shorter message, so such a message gives an ordinary
        // mismatch and no exception.
        EXPECT_EQ(outcome.Message.substr(0, c.message.size()), c.message);
    }
}

}  // namespace

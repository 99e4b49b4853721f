// The library's errors. Every failure inside the library is an exception of
// ELibraryError's family that carries its kind from the place it is raised;
// the C interface turns kinds into result codes in one place
// (lzh/capi/result_codes.h) and never looks at a message's text. The messages
// are the format's texts, which the bootstrapper shows as they are.
//
// ElzhException belongs to the token decoder, its work tables and the
// compressor, ELzrw1Exception to the file and block layer.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace lzh {

// What went wrong, as a caller has to tell it apart.
enum class TErrorKind {
    Format,    // not an LZH image, a header cut short, a damaged or truncated bitstream
    Capacity,  // the output does not fit in the caller's buffer
    Io,        // a file or a caller's procedure failed
    Memory,    // memory or another system resource ran out
    Limit,     // an input over the format's size limit
    Size       // a stream's input ended before, or went on past, its declared size
};

class ELibraryError : public std::exception {
   public:
    // Records the caller's code address as the place of the raise.
    ELibraryError(TErrorKind kind, std::string message);

    const char* what() const noexcept override { return Message.c_str(); }
    TErrorKind Kind() const noexcept { return ErrorKind; }
    // The class name, as an error box shows it.
    virtual const char* ClassName() const noexcept { return "ELibraryError"; }
    // Address in the program's code where the error was constructed.
    const void* RaiseAddress() const noexcept { return RaisedAt; }

   private:
    TErrorKind ErrorKind;
    std::string Message;
    const void* RaisedAt;
};

// Declares an error class that adds nothing but its name. The constructor is
// always inlined, so the recorded address is the raising code's.
#define LZH_DECLARE_ERROR(Name, Base)                                                              \
    class Name : public Base {                                                                     \
       public:                                                                                     \
        __attribute__((always_inline)) Name(::lzh::TErrorKind kind, std::string message)           \
            : Base(kind, std::move(message)) {}                                                    \
        const char* ClassName() const noexcept override { return #Name; }                          \
    }

LZH_DECLARE_ERROR(ElzhException, ELibraryError);
LZH_DECLARE_ERROR(ELzrw1Exception, ELibraryError);

}  // namespace lzh

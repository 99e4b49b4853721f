// Messages of the file and block layer's errors (ELzrw1Exception); each names
// the file concerned.
#pragma once

#include <cstddef>
#include <string>

namespace lzh {

// What the memory and streaming forms call their input and output in messages.
inline const std::string MemoryInputName = "input";
inline const std::string MemoryOutputName = "output";

inline std::string NotCompressedMessage(const std::string& inName) {
    return "Lzrw1 : " + inName + " : NOT A COMPRESSED FILE !";
}
inline std::string ReadCountMessage(const std::string& inName) { return "Lzrw1 : ERROR READING FROM " + inName + " !"; }
inline std::string BlockReadMessage(const std::string& inName) { return "Lzrw1/LZH : READ ERROR ON " + inName + " !"; }
inline std::string WriteMessage(const std::string& outName) { return "Lzrw1 : ERROR WRITING TO " + outName + " !"; }
inline std::string InputNotFoundMessage(const std::string& inName) {
    return "Lzrw1 : Inputfile " + inName + " not found !";
}
inline std::string InputIsFolderMessage(const std::string& inName) {
    return "Lzrw1 : Inputfile " + inName + " is a folder !";
}
inline std::string InputNotRegularMessage(const std::string& inName) {
    return "Lzrw1 : Inputfile " + inName + " is not a regular file !";
}
inline std::string OutputNotCreatedMessage(const std::string& outName) {
    return "Lzrw1 : Outputfile " + outName + " can not be opened !";
}
inline std::string CapacityMessage(const std::string& outName, std::size_t size, std::size_t capacity) {
    return "Lzrw1 : " + outName + " : " + std::to_string(size) + " bytes do not fit in " + std::to_string(capacity) +
           " !";
}
// A read or write procedure that reports more bytes than it was given room or
// bytes for, or a negative count other than -1.
inline std::string ImpossibleReadCountMessage(const std::string& inName, long got, long asked) {
    return "Lzrw1/LZH : READ ERROR ON " + inName + " : " + std::to_string(got) + " bytes read of " +
           std::to_string(asked) + " asked !";
}
inline std::string ImpossibleWriteCountMessage(const std::string& outName, long written, long given) {
    return "Lzrw1 : ERROR WRITING TO " + outName + " : " + std::to_string(written) + " bytes written of " +
           std::to_string(given) + " !";
}
constexpr const char* NoBufferMemoryMessage = "Lzrw1 : no memory for I/O Buffers !!";

}  // namespace lzh

/*
 * Composes the error box's text from parts the caller supplies. The module path is reduced to a
 * short file name and the address to hex digits, then FormatText places everything by position.
 */
#include "runtime/error_text.h"

#include "runtime/format_text.h"

namespace runtime {

namespace {

// The class library keeps the module name in a buffer of 64 characters.
constexpr std::size_t MaxModuleNameLength = 63;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `characters` characters of a UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
    std::size_t end = 0;
    // Each pass takes one lead byte and its continuation bytes, so the limit counts characters:
    // "Bär" limited to 2 keeps three bytes, "Bä".
    for (std::size_t counted = 0; end < text.size() && counted < characters; ++counted) {
        ++end;
        while (end < text.size() && IsContinuationByte(text[end])) ++end;
    }
    return text.substr(0, end);
}

std::string ModuleFileName(const std::string& modulePath) {
    // Without a separator the whole path is the name.
    const std::size_t slash = modulePath.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    return FirstCharacters(name, MaxModuleNameLength);
}

}  // namespace

std::string ErrorBoxText(const std::string& format, const char* className, const void* raiseAddress,
                         const std::string& message, const std::string& modulePath) {
    const char* period = !message.empty() && message.back() != '.' ? "." : "";
    // The order must match the format's placeholders, since FormatText ignores what kind each one
    // is. "Fehler" gets a period, "Fehler." does not.
    return FormatText(format, {className, ModuleFileName(modulePath), AddressText(raiseAddress), message, period});
}

std::string ErrorBoxText(const std::string& format, const Exception& error, const std::string& modulePath) {
    return ErrorBoxText(format, error.ClassName(), error.RaiseAddress(), error.message(), modulePath);
}

}  // namespace runtime

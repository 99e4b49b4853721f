#include "runtime/error_text.h"

#include "runtime/format_text.h"

namespace runtime {

namespace {

// The class library keeps the module name in a 64-byte buffer.
constexpr std::size_t MaxModuleNameLength = 63;

std::string ModuleFileName(const std::string& modulePath) {
    const std::size_t slash = modulePath.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    return name.substr(0, MaxModuleNameLength);
}

}  // namespace

std::string ErrorBoxText(const std::string& format, const Exception& error, const std::string& modulePath) {
    const std::string& message = error.message();
    const char* period = !message.empty() && message.back() != '.' ? "." : "";
    return FormatText(
        format, {error.ClassName(), ModuleFileName(modulePath), AddressText(error.RaiseAddress()), message, period});
}

}  // namespace runtime

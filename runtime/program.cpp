#include "runtime/program.h"

#include <new>
#include <string>

#include "lzh/common/errors.h"
#include "runtime/error_box.h"
#include "runtime/errors.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"
#include "runtime/unattended_report.h"

namespace runtime {

namespace {

constexpr unsigned long UnhandledErrorExitCode = 1;

// In the box where a person can answer it, else where an administrator finds it.
void Report(const char* className, const void* raiseAddress, const std::string& message,
            const TApplication& application) {
    const std::string text = ErrorReportText(className, raiseAddress, message);
    if (HasVisibleWindowStation())
        ShowErrorBox(text);
    else
        ReportUnattended(application.Title(), LoadResString(SExceptTitle), text);
}

void Report(const Exception& error, const TApplication& application) {
    Report(error.ClassName(), error.RaiseAddress(), error.message(), application);
}

// The handler runs after the stack has unwound, so the main block's files are
// closed and its resources released before the box appears; the application
// window still stands until the box is closed.
unsigned long RunWithDefaultHandling(TMainBlock mainBlock, TApplication& application) {
    try {
        return mainBlock(application);
    } catch (const Exception& error) {
        Report(error, application);
    } catch (const lzh::ELibraryError& error) {
        // The unpacking's errors: the library's own family, reported as the class library reports its own.
        Report(error.ClassName(), error.RaiseAddress(), error.what(), application);
    } catch (const std::bad_alloc&) {
        Report(EOutOfMemory(LoadResString(SOutOfMemory)), application);
    } catch (const std::exception& error) {
        Report(Exception(error.what()), application);
    }
    return UnhandledErrorExitCode;
}

}  // namespace

unsigned long RunProgram(TMainBlock mainBlock) noexcept {
    TApplication application;
    return RunWithDefaultHandling(mainBlock, application);
}

}  // namespace runtime

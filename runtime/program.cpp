#include "runtime/program.h"

#include <new>

#include "runtime/error_box.h"
#include "runtime/errors.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"
#include "runtime/unattended_report.h"

namespace runtime {

namespace {

constexpr unsigned long UnhandledErrorExitCode = 1;

void Report(const Exception& error, const TApplication& application) {
    if (HasVisibleWindowStation())
        ShowException(error);
    else
        ReportUnattended(application.Title(), LoadResString(SExceptTitle), ExceptionText(error));
}

// The handler runs after the stack has unwound, so the main block's files are
// closed and its resources released before the box appears; the application
// window still stands until the box is closed.
unsigned long RunWithDefaultHandling(TMainBlock mainBlock, TApplication& application) {
    try {
        return mainBlock(application);
    } catch (const Exception& error) {
        Report(error, application);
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

#include "runtime/program.h"

#include <new>

#include "lzh/common/errors.h"
#include "runtime/error_box.h"
#include "runtime/errors.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"

namespace runtime {

namespace {

constexpr int NormalExitCode = 0;
constexpr int UnhandledErrorExitCode = 1;

// The handler runs after the stack has unwound, so the main block's files are
// closed and its resources released before the box appears; the application
// window still stands until the box is closed.
int RunWithDefaultHandling(TMainBlock mainBlock, TApplication& application) {
    try {
        mainBlock(application);
        return NormalExitCode;
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const lzh::ELibraryError& error) {
        // The unpacking's errors: the library's own family, shown as the class library shows its own.
        ShowError(error.ClassName(), error.RaiseAddress(), error.what());
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory(LoadResString(SOutOfMemory)));
    } catch (const std::exception& error) {
        ShowException(Exception(error.what()));
    }
    return UnhandledErrorExitCode;
}

}  // namespace

int RunProgram(TMainBlock mainBlock) noexcept {
    TApplication application;
    return RunWithDefaultHandling(mainBlock, application);
}

}  // namespace runtime

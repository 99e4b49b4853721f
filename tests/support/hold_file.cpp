// Test helper for Windows: holds a file open with no sharing, as another
// process would. It sets the event NAME.held once the file is held and closes
// the file when the test sets NAME.release; both events are the test's.
// Usage: hold_file FILE NAME
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string name = argv[2];
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, (name + ".held").c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (name + ".release").c_str());
    if (held == nullptr || release == nullptr) return 3;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    SetEvent(held);
    // At most 10 minutes, so that a test that died leaves no process behind.
    WaitForSingleObject(release, 600000);
    CloseHandle(file);
    return 0;
}

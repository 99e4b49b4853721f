#!/usr/bin/python3
"""Checks what the Windows loader resolves for a bootstrapper image before its
entry point runs, while the image's own folder (the download folder, where
anyone may have put a DLL) still comes first in the DLL search:

- every statically imported function is on the reviewed list below, from a
  KnownDLL (mapped from the system's own section, never searched for), and
  none is one that Windows forwards out of a KnownDLL into a DLL that is
  searched for (OUT_OF_KNOWN_DLLS); a new import fails until it is added here on
  purpose, with its reason;
- the load configuration directory is there and its DependentLoadFlags is
  LOAD_LIBRARY_SEARCH_SYSTEM32, which Windows 10 1607 and later apply to those
  imports and forwarders as a second line.

check_load_time_imports.py IMAGE
"""
import sys

import pefile

LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
DEPENDENT_LOAD_FLAGS_OFFSET = 0x36  # the WORD after CSDVersion in IMAGE_LOAD_CONFIG_DIRECTORY32

# Functions of KnownDLLs that must never be imported because they lead out of
# the KnownDLLs: the loader resolves a forwarder as an import of the importing
# image, so its target DLL, which is no KnownDLL, is searched in the image's
# folder first.
OUT_OF_KNOWN_DLLS = {
    "advapi32.dll": {
        # RtlGenRandom and its relatives forward to cryptbase.dll; the random bits
        # come from bcrypt.dll loaded from the system folder at run time instead.
        "SystemFunction036", "SystemFunction040", "SystemFunction041",
        # The CryptoAPI entry points forward to cryptsp.dll.
        "CryptAcquireContextA", "CryptAcquireContextW", "CryptGenRandom", "CryptReleaseContext",
        "CryptCreateHash", "CryptHashData", "CryptDestroyHash", "CryptGetHashParam",
        # The access-control provider's calls are served by ntmarta.dll (the image
        # reads security with GetKernelObjectSecurity instead).
        "GetSecurityInfo", "SetSecurityInfo", "GetNamedSecurityInfoW", "SetNamedSecurityInfoW",
        "SetEntriesInAclW", "GetExplicitEntriesFromAclW",
    },
}

# Every function the image may import, by KnownDLL, grouped by why.
REVIEWED = {
    "kernel32.dll": [
        # mingw-w64's C runtime and libgcc, linked statically: start-up, threads,
        # thread-local storage, locks, exceptions, time, the console for its messages.
        "AddVectoredExceptionHandler", "CreateEventA", "CreateSemaphoreA", "DeleteCriticalSection",
        "EnterCriticalSection", "FileTimeToSystemTime", "GetCurrentProcessId", "GetCurrentThread",
        "GetCurrentThreadId", "GetHandleInformation", "GetModuleHandleA", "GetProcessAffinityMask",
        "GetProcessTimes", "GetStartupInfoA", "GetSystemTimeAdjustment", "GetSystemTimeAsFileTime",
        "GetThreadContext", "GetThreadPriority", "GetThreadTimes", "GetTickCount64", "InitializeCriticalSection",
        "IsDBCSLeadByteEx", "IsDebuggerPresent", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryW",
        "OpenProcess", "OutputDebugStringA", "QueryPerformanceCounter", "QueryPerformanceFrequency",
        "RaiseException", "ReleaseSemaphore", "RemoveVectoredExceptionHandler", "ResetEvent", "ResumeThread",
        "SetEvent", "SetLastError", "SetProcessAffinityMask", "SetSystemTime", "SetThreadContext",
        "SetThreadPriority", "SetUnhandledExceptionFilter", "Sleep", "SuspendThread", "TlsAlloc", "TlsGetValue",
        "TlsSetValue", "TryEnterCriticalSection", "VirtualProtect", "VirtualQuery", "WaitForMultipleObjects",
        "WaitForSingleObject", "MultiByteToWideChar", "WideCharToMultiByte",
        # winpthreads, linked statically for the library's lock around a caller's
        # allocator and its worker threads: the texts of its own failures.
        "FormatMessageA",
        # The DLL search restriction (SetDefaultDllDirectories itself is looked up at
        # run time: Windows 7 without KB2533623 lacks it) and the system libraries
        # loaded by name from the system folder after it (bcrypt.dll's generator).
        "GetModuleHandleW", "GetProcAddress", "SetDllDirectoryW", "LoadLibraryExW", "FreeLibrary",
        # The payload resources and the image's own path.
        "FindResourceA", "LoadResource", "LockResource", "SizeofResource", "FreeResource", "GetModuleFileNameW",
        # Files and folders by handle, the machine's Temp folder, the names compared.
        "CloseHandle", "CreateFileW", "DeleteFileW", "MoveFileExW", "ReadFile", "WriteFile", "FlushFileBuffers",
        "SetEndOfFile", "GetFileAttributesW", "GetFileInformationByHandle", "GetFileInformationByHandleEx",
        "SetFileInformationByHandle", "GetSystemWindowsDirectoryW", "CompareStringOrdinal", "LocalFree",
        "GetLastError",
        # The setup engine's start, its hold on the folders, its job and environment.
        "GetCurrentProcess", "DuplicateHandle", "TerminateProcess", "CreateProcessW", "GetExitCodeProcess",
        "CreateJobObjectW", "AssignProcessToJobObject", "SetInformationJobObject", "QueryInformationJobObject",
        "IsProcessInJob", "CreateIoCompletionPort", "GetQueuedCompletionStatus", "InitializeProcThreadAttributeList",
        "UpdateProcThreadAttribute", "DeleteProcThreadAttributeList", "SetEnvironmentVariableW",
        "GetEnvironmentVariableW", "ExpandEnvironmentStringsW", "GetEnvironmentStringsW", "FreeEnvironmentStringsW",
        "CreateDirectoryW",
        # What the engine is handed: the arguments after the program's own name, the show command.
        "GetCommandLineW", "GetStartupInfoW",
        # A failure reported where no box can be answered: the standard error, a console or a file.
        "GetStdHandle", "GetFileType", "GetConsoleMode", "WriteConsoleW",
        # The library's file layer: the size of what it reads.
        "GetFileSizeEx",
    ],
    "advapi32.dll": [
        # Owners and DACLs: the protected descriptors, the base's and earlier runs' security read back.
        "ConvertSidToStringSidW", "ConvertStringSecurityDescriptorToSecurityDescriptorW", "GetAce",
        "GetKernelObjectSecurity", "GetSecurityDescriptorControl", "GetSecurityDescriptorDacl",
        "GetSecurityDescriptorOwner", "GetTokenInformation", "OpenProcessToken", "MapGenericMask",
        # The machine's program class and environment, from HKEY_LOCAL_MACHINE.
        "RegCloseKey", "RegOpenKeyExW", "RegQueryValueExW", "RegGetValueW",
    ],
    "ntdll.dll": [
        # Opening and listing relative to a folder's handle, the volume's kind.
        "NtCreateFile", "NtQueryDirectoryFile", "NtQueryVolumeInformationFile", "RtlNtStatusToDosError",
    ],
    "msvcrt.dll": [
        # mingw-w64's C runtime: start-up, memory, strings, the standard streams of libstdc++'s messages.
        "__getmainargs", "__initenv", "__mb_cur_max", "__p__acmdln", "__p__commode", "__p__fmode",
        "__set_app_type", "__setusermatherr", "_amsg_exit", "_beginthreadex", "_cexit", "_endthreadex", "_errno",
        "_initterm", "_iob", "_onexit", "_setjmp3", "_ultoa", "abort", "atoi", "calloc", "exit", "fprintf", "fputc",
        "fputs", "free", "fwrite", "iswalpha", "localeconv", "malloc", "memchr", "memcmp", "memcpy", "memmove",
        "memset", "printf", "realloc", "setlocale", "signal", "strchr", "strcmp", "strerror", "strlen", "strncmp",
        "vfprintf", "wcslen", "longjmp", "_strdup", "_read", "_close",
    ],
    "user32.dll": [
        # The application window with its title, the string table, the error box.
        "CreateWindowExA", "DefWindowProcA", "DestroyWindow", "GetSystemMetrics", "LoadStringW", "MessageBoxW",
        "RegisterClassA", "SetWindowTextA", "UnregisterClassA",
        # Whether a person can answer the box: the window station's flags.
        "GetProcessWindowStation", "GetUserObjectInformationW",
    ],
}


def main(image):
    pe = pefile.PE(image)
    problems = []
    reviewed = {dll: set(names) for dll, names in REVIEWED.items()}
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    imported = 0
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode().lower()
        for function in entry.imports:
            name = function.name.decode() if function.name else "#%d" % function.ordinal
            imported += 1
            if name in OUT_OF_KNOWN_DLLS.get(dll, set()):
                problems.append("%s!%s leads to a DLL that is no KnownDLL, searched in the image's folder first" %
                                (dll, name))
            elif dll not in reviewed:
                problems.append("%s!%s: %s is no reviewed KnownDLL" % (dll, name, dll))
            elif name not in reviewed[dll]:
                problems.append("%s!%s is a new import: review it and add it, with its reason, to %s" %
                                (dll, name, __file__))
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
    if directory.VirtualAddress == 0 or directory.Size < DEPENDENT_LOAD_FLAGS_OFFSET + 2:
        problems.append("no load configuration directory with DependentLoadFlags (entry 0x%x, %d bytes)" %
                        (directory.VirtualAddress, directory.Size))
    else:
        size = pe.get_dword_at_rva(directory.VirtualAddress)
        flags = pe.get_word_at_rva(directory.VirtualAddress + DEPENDENT_LOAD_FLAGS_OFFSET)
        if size < DEPENDENT_LOAD_FLAGS_OFFSET + 2 or flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
            problems.append("the load configuration (%d bytes) has DependentLoadFlags 0x%x, not 0x%x" %
                            (size, flags, LOAD_LIBRARY_SEARCH_SYSTEM32))
    for problem in problems:
        print("load-time imports: %s: %s" % (image, problem))
    if not problems:
        print("load-time imports: %s: ok (%d functions, all reviewed; DependentLoadFlags 0x%x)" %
              (image, imported, LOAD_LIBRARY_SEARCH_SYSTEM32))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))

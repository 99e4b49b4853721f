// The setup engine's environment. An elevated process of an admin-approval
// user takes its variables from that user's profile
// (HKEY_CURRENT_USER\Environment), which the user's unelevated programs write; so the engine
// would put its temporary files and nested installers where the user says,
// and look for DLLs in the user's PATH folders. It gets this process's
// environment with TMP and TEMP naming a folder of the run's own, and PATH
// the machine's value alone.
#pragma once

#include <string>

namespace launcher {

// The machine's PATH: the value in
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment, its %Name%
// references taken from the same key (SystemRoot and windir from the system
// itself), never from this process's environment. Empty when there is none.
std::wstring MachinePath();

// A Unicode environment block (for CreateProcessW with
// CREATE_UNICODE_ENVIRONMENT): every variable of `environment` (a block as
// GetEnvironmentStringsW gives it) but TMP, TEMP and PATH, which are given
// `temporaryFolder`, `temporaryFolder` and `path`; names compared without
// regard to case, the block sorted that way, as Windows keeps it.
std::wstring EngineEnvironmentBlock(const wchar_t* environment, const std::wstring& temporaryFolder,
                                    const std::wstring& path);

// The block for this process's own environment, for the folder given.
std::wstring EngineEnvironmentBlock(const std::wstring& temporaryFolder);

}  // namespace launcher

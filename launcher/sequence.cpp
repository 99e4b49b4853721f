#include "launcher/sequence.h"

#include <shellapi.h>
#include <windows.h>

#include <string>

#include "launcher/extraction.h"
#include "launcher/folders.h"
#include "launcher/held_file.h"
#include "launcher/paths.h"
#include "launcher/payload_table.h"
#include "launcher/secured_folder.h"
#include "lzh/driver.h"
#include "runtime/entry_removal.h"
#include "runtime/errors.h"
#include "runtime/file_stream.h"

namespace launcher {

void RunLauncher(runtime::TApplication& application) {
    application.Initialize();
    // Titled before anything else, so the taskbar names the program during the whole extraction.
    application.SetTitle(AppTitle);

    const std::string tempFolder = GetTempFolder();
    const std::string extractionFolder = ExtractionFolderIn(tempFolder);
    ForceFolder(tempFolder);
    // Held until the end of the run: the files below are written into this
    // very folder, and nobody unelevated can add, change or remove one.
    const TSecuredFolder folder(extractionFolder);

    for (const PayloadEntry& row : PayloadTable) {
        const std::string targetPath = WithTrailingBackslash(extractionFolder) + row.FileName;
        // Without a folder nothing is written, not even into one that appears
        // after the check: the first file fails as it would in a missing folder.
        if (!folder.IsHeld()) throw runtime::EFCreateError(runtime::CreateErrorMessage(targetPath));
        ExtractResourceToFile(PayloadResourceType, row.ResourceName, targetPath);
    }

    lzh::InFileName = WithTrailingBackslash(extractionFolder) + SetupEngineRow.FileName;
    lzh::OutFileName = WithTrailingBackslash(extractionFolder) + SetupEngineFileName;
    // A link in place of Setup.exe is removed itself, so that the unpacking
    // makes a real file; the unpacking's create refuses to write through one
    // that stayed or came back.
    runtime::RemoveFileOrLink(lzh::OutFileName);
    // Not the quiet variant: a failed unpacking must stop the launch, since an
    // older Setup.exe may still lie in the folder.
    lzh::DecompressLzhFile();

    const std::string launchPath = WithTrailingBackslash(extractionFolder) + SetupEngineFileName;
    {
        // From the unpacking until the shell has started it, nobody can change Setup.exe.
        const THeldFile setupEngine(launchPath);
        // The parameters are an empty string, not a null pointer. The result is not
        // looked at, and nothing waits for the started program.
        ShellExecuteA(nullptr, "open", launchPath.c_str(), "", extractionFolder.c_str(), SW_SHOW);
    }

    application.Run();
}

}  // namespace launcher

#include "launcher/sequence.h"

#include <shellapi.h>
#include <windows.h>

#include <string>

#include "launcher/extraction.h"
#include "launcher/folders.h"
#include "launcher/paths.h"
#include "launcher/payload_table.h"
#include "lzh/driver.h"

namespace launcher {

void RunLauncher(runtime::TApplication& application) {
    application.Initialize();
    // Titled before anything else, so the taskbar names the program during the whole extraction.
    application.SetTitle(AppTitle);

    const std::string extractionFolder = ExtractionFolderIn(GetTempFolder());
    ForceFolder(extractionFolder);

    for (const PayloadEntry& row : PayloadTable)
        ExtractResourceToFile(PayloadResourceType, row.ResourceName,
                              WithTrailingBackslash(extractionFolder) + row.FileName);

    lzh::InFileName = WithTrailingBackslash(extractionFolder) + SetupEngineRow.FileName;
    lzh::OutFileName = WithTrailingBackslash(extractionFolder) + SetupEngineFileName;
    // Not the quiet variant: a failed unpacking must stop the launch, since an
    // older Setup.exe may still lie in the folder.
    lzh::DecompressLzhFile();

    const std::string launchPath = WithTrailingBackslash(extractionFolder) + SetupEngineFileName;
    // The parameters are an empty string, not a null pointer. The result is not
    // looked at, and nothing waits for the started program.
    ShellExecuteA(nullptr, "open", launchPath.c_str(), "", extractionFolder.c_str(), SW_SHOW);

    application.Run();
}

}  // namespace launcher

// The demo setup engine: started by the bootstrapper from the extraction
// folder, it installs the payload's LZH members that Setup.lst names into the
// folder "installed" beside itself, writes SetupReport.txt there too (what it
// was started with, each file it finds, and each member with its size and
// "OK" or why it was not installed) and ends: 0 when every member was
// installed, 1 otherwise. The bootstrapper removes its folder after a run that
// ended with 0; with DEMO_ENGINE_RECORD naming a folder, the engine also
// leaves there what a person wants to see afterwards: copies of the files of
// its own folder, the report among them, in extraction-folder, and of the
// members it installed, in installed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_files.h"
#include "installation.h"
#include "setup_list.h"
#include "wide_text.h"

namespace {

constexpr const char* ReportName = "SetupReport.txt";
constexpr const char* ListName = "Setup.lst";
constexpr const char* InstallFolderName = "installed";
// The packed form of this program, which the bootstrapper has unpacked already.
constexpr const char* OwnPackedName = "Setup.ex_";

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = _wfopen(engine::WideFromUtf8(path).c_str(), L"rb");
    if (!file) return false;
    char block[65536];
    for (std::size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, count);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

std::string SizeCell(bool known, unsigned long long size) {
    char cell[32] = "";
    if (known) std::snprintf(cell, sizeof cell, "%10llu bytes", size);
    return cell;
}

std::string FileLine(const engine::TFoundFile& file) {
    char line[1024];
    std::snprintf(line, sizeof line, "  %-18s %s\r\n", file.Name.c_str(), SizeCell(true, file.Size).c_str());
    return line;
}

std::string OutcomeLine(const engine::TInstallOutcome& outcome) {
    char line[2048];
    std::snprintf(line, sizeof line, "  %-18s %16s -> %-18s %16s  %s\r\n", outcome.StoredName.c_str(),
                  SizeCell(outcome.HasStoredSize, outcome.StoredSize).c_str(), outcome.InstalledName.c_str(),
                  SizeCell(outcome.Installed, outcome.InstalledSize).c_str(), outcome.Verdict.c_str());
    return line;
}

// Copies the files (not the folders) of `from` into the folder `to`, which is created if missing.
bool CopyFiles(const std::string& from, const std::string& to) {
    const std::wstring target = engine::WideFromUtf8(to);
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    for (const engine::TFoundFile& file : engine::FilesOf(from))
        if (!CopyFileW(engine::WideFromUtf8(from + "\\" + file.Name).c_str(),
                       (target + L"\\" + engine::WideFromUtf8(file.Name)).c_str(), FALSE))
            return false;
    return true;
}

// The record outside the run's folder; false when it cannot be written whole.
bool Record(const std::string& record) {
    const std::string folder = engine::OwnFolder();
    return CopyFiles(folder, record + "\\extraction-folder") &&
           CopyFiles(folder + "\\" + InstallFolderName, record + "\\" + InstallFolderName);
}

std::string RecordFolder() {
    std::wstring value(engine::LongestPath, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"DEMO_ENGINE_RECORD", value.data(), engine::LongestPath);
    if (length == 0 || length >= engine::LongestPath) return std::string();
    value.resize(length);
    return engine::Utf8FromWide(value);
}

struct TRun {
    std::string Report;
    bool AllInstalled;
};

TRun InstallAndReport() {
    const std::string folder = engine::OwnFolder();
    TRun run{"Demo setup engine\r\n", true};
    run.Report += "Working directory: " + engine::CurrentFolder() + "\r\n";
    run.Report += "Command line: " + engine::Utf8FromWide(GetCommandLineW()) + "\r\n";
    run.Report += "Files in " + folder + ":\r\n";
    const std::vector<engine::TFoundFile> found = engine::FilesOf(folder);
    for (const engine::TFoundFile& file : found)
        if (file.Name != ReportName) run.Report += FileLine(file);

    std::string listText;
    engine::TSetupList list;
    if (ReadWholeFile(folder + "\\" + ListName, listText)) {
        list = engine::ParseSetupList(engine::Utf8FromWindows1252(listText));
    } else {
        list.Faults.push_back("cannot be read");
    }
    const std::string installFolder = folder + "\\" + InstallFolderName;
    const std::vector<engine::TInstallOutcome> outcomes =
        engine::InstallMembers(folder, found, list, installFolder, OwnPackedName);

    run.Report += "Installed into " + installFolder + ":\r\n";
    std::size_t installed = 0;
    for (const engine::TInstallOutcome& outcome : outcomes) {
        run.Report += OutcomeLine(outcome);
        installed += outcome.Installed ? 1 : 0;
    }
    for (const std::string& fault : list.Faults) run.Report += std::string("  ") + ListName + " " + fault + "\r\n";
    run.Report += std::to_string(installed) + " of " + std::to_string(outcomes.size()) + " members installed\r\n";
    run.AllInstalled = installed == outcomes.size() && list.Faults.empty();
    return run;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const TRun run = InstallAndReport();
    const bool written = engine::WriteWholeFile(engine::OwnFolder() + "\\" + ReportName, run.Report);
    const std::string record = RecordFolder();
    const bool recorded = record.empty() || Record(record);
    return written && recorded && run.AllInstalled ? 0 : 1;
}

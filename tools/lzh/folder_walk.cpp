/*
 * Turns a command's operands into the flat list of files to work on. OperandFiles passes plain
 * operands through as given and hands folders, when the recursive flag is set, to AddFolderFiles,
 * which walks, filters, sorts and appends. Errors of a walk become text in the caller's list, so
 * one unreadable folder does not stop the other operands.
 */
#include "folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "system_files.h"

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

bool Wanted(const fs::path& file, TFolderChoice choice) {
    const std::string name = file.filename().u8string();
    const bool packedName = !name.empty() && name.back() == '_';
    return choice == TFolderChoice::Packed ? packedName : !packedName;
}

bool IsFolder(const std::string& operand) {
    std::error_code ec;
    return operand != StandardStreamName && fs::is_directory(fs::u8path(operand), ec);
}

void AddFolderFiles(const std::string& folder, TFolderChoice choice, std::vector<TOperandFile>& files,
                    std::vector<std::string>& errors) {
    const fs::path root = fs::u8path(folder);
    std::vector<TOperandFile> found;
    std::error_code ec;
    // An error sets ec and ends the walk of this folder, but the files found up to then are still
    // sorted and returned.
    for (fs::recursive_directory_iterator entry(root, ec), end; !ec && entry != end; entry.increment(ec)) {
        // Folders, and links to folders, which the walk does not enter either.
        std::error_code typeError;
        // A failed check sets typeError, not ec, so a dangling link is kept as a file and the walk
        // goes on.
        if (entry->is_directory(typeError)) continue;
        if (!Wanted(entry->path(), choice)) continue;
        found.push_back(TOperandFile{entry->path().u8string(), entry->path().lexically_relative(root).u8string()});
    }
    if (ec) errors.push_back(folder + ": " + ec.message());
    std::sort(found.begin(), found.end(),
              [](const TOperandFile& a, const TOperandFile& b) { return a.Relative < b.Relative; });
    files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

std::vector<TOperandFile> OperandFiles(const std::vector<std::string>& operands, bool recursive, TFolderChoice choice,
                                       std::vector<std::string>& errors) {
    std::vector<TOperandFile> files;
    for (const std::string& operand : operands) {
        if (recursive && IsFolder(operand))
            AddFolderFiles(operand, choice, files, errors);
        else
            files.push_back(TOperandFile{operand, fs::u8path(operand).filename().u8string()});
    }
    return files;
}

}  // namespace lzhtool

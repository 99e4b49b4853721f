// lzh: pack, unpack, test and inspect files in the LZH format.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "job_console.h"
#include "unicode_console.h"

namespace {

constexpr int UsageStatus = 2;

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "lzh %s: %s\nRun with --help for more information.\n", command.c_str(), message.c_str());
    return UsageStatus;
}

struct TCommandLine {
    std::vector<std::string> Files;
    lzhtool::TOutputPlace Place;
    unsigned Workers = lzhtool::DefaultWorkers();
    bool Quiet = false;
    bool Force = false;
    bool Greedy = false;

    lzhtool::TJobOptions JobOptions() const {
        lzhtool::TJobOptions options;
        options.Workers = Workers;
        options.Progress = !Quiet && lzhtool::StandardErrorIsTerminal();
        options.Force = Force;
        return options;
    }
};

void AddJobOptions(CLI::App* command, TCommandLine& line) {
    command->add_option("-j,--jobs", line.Workers, "files worked on at once (default: the machine's hardware threads)")
        ->check(CLI::Range(1u, 4096u));
    command->add_flag("-q,--quiet", line.Quiet, "no progress line (it is shown only when standard error is a terminal)");
}

void AddOutputOptions(CLI::App* command, TCommandLine& line) {
    CLI::Option* output = command->add_option("-o,--output", line.Place.Output, "the output of a single FILE");
    command->add_option("-d,--directory", line.Place.Folder, "write the outputs into DIR (created if missing)")
        ->excludes(output);
    command->add_flag("-f,--force", line.Force, "replace existing outputs");
}

int Run(int argc, char** argv) {
    CLI::App app{"Packs, unpacks, tests and inspects files in the LZH format (\"!HZL\" signature)."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "lzh " LZH_TOOL_VERSION);
    TCommandLine line;

    CLI::App* pack = app.add_subcommand(
        "pack", "Compress each FILE into FILE with its last character replaced by \"_\" (or -o OUT, or into -d DIR)");
    pack->add_option("FILE", line.Files, "files to compress")->required();
    AddOutputOptions(pack, line);
    AddJobOptions(pack, line);
    pack->add_flag("--greedy", line.Greedy, "always take the longest copy: faster, but larger outputs");

    CLI::App* unpack = app.add_subcommand(
        "unpack",
        "Decompress IN into OUT (also: IN -o OUT), or each FILE into -d DIR under its own name (the packed file "
        "does not record the character that \"_\" replaced)");
    unpack->add_option("FILE", line.Files, "IN OUT, or the compressed files")->required();
    AddOutputOptions(unpack, line);
    AddJobOptions(unpack, line);

    CLI::App* test = app.add_subcommand("test", "Decode each FILE and discard the output; one line per file");
    test->add_option("FILE", line.Files, "compressed files")->required();
    AddJobOptions(test, line);

    CLI::App* info =
        app.add_subcommand("info", "Show the header of each FILE: signature, OriginalSize, stored size, ratio");
    info->add_option("FILE", line.Files, "compressed files")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return UsageStatus;
    }

    const bool single = line.Files.size() == 1;
    if (pack->parsed()) {
        if (!line.Place.Output.empty() && !single) return UsageError("pack", "-o names the output of a single FILE");
        return lzhtool::PackCommand(line.Files, line.Place, line.JobOptions(), line.Greedy);
    }
    if (unpack->parsed()) {
        // IN OUT as two operands stays; several files need a folder, since no output name can be derived.
        if (line.Place.Output.empty() && line.Place.Folder.empty()) {
            if (line.Files.size() != 2)
                return UsageError("unpack", "give IN OUT, IN -o OUT, or -d DIR FILE... (a packed file keeps no name)");
            line.Place.Output = line.Files.back();
            line.Files.pop_back();
        } else if (!line.Place.Output.empty() && !single) {
            return UsageError("unpack", "-o names the output of a single FILE");
        }
        return lzhtool::UnpackCommand(line.Files, line.Place, line.JobOptions());
    }
    if (test->parsed()) return lzhtool::TestCommand(line.Files, line.JobOptions());
    return lzhtool::InfoCommand(line.Files);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const lzhtool::TUtf8Console console;
        const std::vector<std::string> arguments = lzhtool::Utf8Arguments(argc, argv);
        std::vector<char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
        return Run(static_cast<int>(pointers.size()), pointers.data());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh: %s\n", e.what());
        return 1;
    }
}

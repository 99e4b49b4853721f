// lzh: pack, unpack, test and inspect files in the LZH format.
#include <CLI/CLI.hpp>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "lzh.h"
#include "lzh/common/usable_cpus.h"
#include "progress_line.h"
#include "system_files.h"
#include "unicode_console.h"

namespace {

// As gzip: a command line that cannot be run is an error like any other.
constexpr int UsageStatus = 1;

// These must match the names given to add_subcommand in Run: a command missing here is refused
// before CLI11 sees it.
constexpr std::array<const char*, 4> CommandNames{"pack", "unpack", "test", "info"};

int UsageError(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry 'lzh --help' for more information.\n", where.c_str(), message.c_str());
    return UsageStatus;
}

// One object serves the options of every subcommand. They can share its fields because exactly one
// subcommand is accepted per run.
struct TCommandLine {
    std::vector<std::string> Files;
    lzhtool::TOutputPlace Place;
    // 0 stands for both "no -j" and "-j 0"; JobOptions replaces it with the CPU count.
    unsigned Threads = 0;
    bool Stdout = false;
    bool Quiet = false;
    bool Verbose = false;
    bool Force = false;
    bool Greedy = false;
    // Changes nothing by itself, since RemoveInputs comes from Remove alone; the flag lets -k and
    // --rm be refused together.
    bool Keep = false;
    bool Remove = false;
    bool Recursive = false;

    lzhtool::TJobOptions JobOptions() const {
        lzhtool::TJobOptions options;
        // With -j 4 this gives Threads 4 and ThreadsGiven true; with -j 0 or no -j it gives the
        // usable CPUs and ThreadsGiven false.
        options.Threads = Threads == 0 ? lzh::UsableCpus() : Threads;
        options.ThreadsGiven = Threads != 0;
        options.Progress = !Quiet && lzhtool::StandardErrorIsTerminal();
        options.Force = Force;
        options.Recursive = Recursive;
        options.RemoveInputs = Remove;
        // Quiet and Verbose cannot both be set, because AddJobOptions makes their flags exclude
        // each other.
        options.Verbosity = Quiet     ? lzhtool::TVerbosity::Quiet
                            : Verbose ? lzhtool::TVerbosity::Verbose
                                      : lzhtool::TVerbosity::Normal;
        return options;
    }
};

void AddJobOptions(CLI::App* command, TCommandLine& line) {
    // The upper bound agrees with the 4,096 slots for temporary names in interrupt_cleanup.cpp,
    // which count on one per worker; raising it means raising SlotCount too.
    command
        ->add_option("-j,--jobs", line.Threads,
                     "threads: files worked on at once, and threads within a file when packing "
                     "(default, and 0: the CPUs this process may use, at most 8 within a file)")
        ->check(CLI::Range(0u, 4096u));
    CLI::Option* quiet =
        command->add_flag("-q,--quiet", line.Quiet, "print nothing but errors: no warnings, no progress line");
    command->add_flag("-v,--verbose", line.Verbose, "print a line for each file done")->excludes(quiet);
    command->add_flag("-r,--recursive", line.Recursive,
                      "take the files inside folders given as FILE, at any depth (pack: names not ending in \"_\"; "
                      "unpack, test: names ending in \"_\")");
}

void AddInputOptions(CLI::App* command, TCommandLine& line) {
    CLI::Option* keep = command->add_flag("-k,--keep", line.Keep, "keep the inputs (as without --rm)");
    command
        ->add_flag("--rm", line.Remove,
                   "remove each input once its output file is complete (kept after standard output, a device or "
                   "a FIFO)")
        ->excludes(keep);
}

// The three destinations exclude one another, so Run can later store "-" in Output for -c without
// overwriting a name given by -o.
void AddOutputOptions(CLI::App* command, TCommandLine& line) {
    CLI::Option* output =
        command->add_option("-o,--output", line.Place.Output, "the output of a single FILE (\"-\": standard output)");
    CLI::Option* folder =
        command->add_option("-d,--directory", line.Place.Folder, "write the outputs into DIR (created if missing)")
            ->excludes(output);
    command->add_flag("-c,--stdout", line.Stdout, "write to standard output")->excludes(output)->excludes(folder);
    command->add_flag("-f,--force",
                      line.Force,
                      "replace existing outputs, write into a device or FIFO, write or read packed data on a "
                      "terminal, follow a link given as FILE and read a FIFO or device");
}

bool IsCommand(const std::string& word) {
    for (const char* name : CommandNames)
        if (word == name) return true;
    return false;
}

int Run(int argc, char** argv) {
    // CLI11 would call a misspelt command an unexpected argument.
    if (argc < 2) return UsageError("lzh", "no command given (pack, unpack, test or info)");
    const std::string first = argv[1];
    // A first word starting with "-", such as --help, is left to CLI11. An empty word is treated
    // as a misspelt command.
    if (first.empty() || first[0] != '-') {
        if (!IsCommand(first)) return UsageError("lzh", "'" + first + "' is not a command (pack, unpack, test or info)");
    }
    const std::string where = IsCommand(first) ? "lzh " + first : "lzh";

    CLI::App app{"Packs, unpacks, tests and inspects files in the LZH format (\"!HZL\" signature)."};
    app.require_subcommand(1);
    // One version for the product: the tool is released with its library.
    app.set_version_flag("--version", std::string("lzh ") + LZH_VERSION_STRING + "\nlibrary " + lzh_version_string());
    app.footer("Exit status: 0 success, 1 error, 2 warning (data after a stream, an input passed over). "
               "See lzh(1).\n");
    // The options keep references to these fields and parse writes through them, so the object
    // must outlive the parse call.
    TCommandLine line;

    CLI::App* pack = app.add_subcommand(
        "pack",
        "Compress each FILE into FILE with its last character replaced by \"_\" (or -o OUT, or into -d DIR, or -c); "
        "\"-\" or no FILE: standard input to standard output");
    pack->add_option("FILE", line.Files, "files to compress (\"-\": standard input)");
    AddOutputOptions(pack, line);
    AddInputOptions(pack, line);
    AddJobOptions(pack, line);
    pack->add_flag("--greedy", line.Greedy, "always take the longest copy: faster, but larger outputs");

    CLI::App* unpack = app.add_subcommand(
        "unpack",
        "Decompress IN into OUT (also: IN -o OUT, IN -c), or each FILE into -d DIR under its own name (the packed "
        "file does not record the character that \"_\" replaced); \"-\": standard input or output");
    unpack->add_option("FILE", line.Files, "IN OUT, or the compressed files (\"-\": standard input)");
    AddOutputOptions(unpack, line);
    AddInputOptions(unpack, line);
    AddJobOptions(unpack, line);

    CLI::App* test = app.add_subcommand("test", "Decode each FILE and discard the output; silent unless -v or a fault");
    test->add_option("FILE", line.Files, "compressed files (\"-\": standard input)");
    // Declared separately because test takes no output options, though it sets the same Force
    // field as the -f of pack and unpack.
    test->add_flag("-f,--force", line.Force, "read packed data on a terminal, follow a link given as FILE and read a "
                                             "FIFO or device");
    AddJobOptions(test, line);

    CLI::App* info =
        app.add_subcommand("info", "Show the header of each FILE: signature, OriginalSize, stored size, ratio");
    // Required, so info has no default of standard input: it must be asked for with "-".
    info->add_option("FILE", line.Files, "compressed files (\"-\": standard input)")->required();

    // The help and version exceptions derive from ParseError, so their handlers must come first;
    // otherwise --help would be reported as a usage error. For them app.exit prints the text and
    // gives status 0, while real errors go through UsageError to get status 1 instead of CLI11's
    // own codes.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(where, e.what());
    }

    if (info->parsed()) return lzhtool::InfoCommand(line.Files);
    // Without files, standard input: "lzh pack < a > a.pk_", as gzip.
    if (line.Files.empty()) line.Files.push_back(lzhtool::StandardStreamName);
    // Counts operands after the default of standard input is added and before IN OUT loses its
    // second one below. A folder given with -r counts as one.
    const bool single = line.Files.size() == 1;
    if (test->parsed()) return lzhtool::TestCommand(line.Files, line.JobOptions());
    // Stdout stays set beside Output, which lets the unpack checks tell -c, allowed with several
    // files, from "-o -", which is not.
    if (line.Stdout) line.Place.Output = lzhtool::StandardStreamName;
    if (pack->parsed()) {
        if (!line.Place.Output.empty() && !single)
            return UsageError(where, line.Stdout ? "-c packs a single FILE (one stream per output)"
                                                 : "-o names the output of a single FILE");
        return lzhtool::PackCommand(line.Files, line.Place, line.JobOptions(), line.Greedy);
    }
    // unpack: IN OUT as two operands; several files need a folder or -c, since no output name can be derived.
    const bool fromStandardInput = single && line.Files[0] == lzhtool::StandardStreamName;
    // Must come before the IN OUT rule, which would otherwise take the second operand of a
    // recursive call as an output name.
    if (line.Recursive && line.Place.Folder.empty() && !line.Stdout)
        return UsageError(where, "-r needs -d DIR or -c (a packed file keeps no name)");
    // "unpack a.pk_ a.pkg" arrives as two files and leaves as Files {a.pk_} and Output "a.pkg";
    // one or three operands are refused. Standard input alone skips this and keeps an empty
    // Output, which means standard output.
    if (line.Place.Output.empty() && line.Place.Folder.empty() && !fromStandardInput) {
        if (line.Files.size() != 2)
            return UsageError(where, "give IN OUT, IN -o OUT, IN -c, or -d DIR FILE... (a packed file keeps no name)");
        line.Place.Output = line.Files.back();
        line.Files.pop_back();
    } else if (!line.Place.Output.empty() && !single && !line.Stdout) {
        return UsageError(where, "-o names the output of a single FILE");
    }
    // Also catches "unpack -d DIR" without files, since the default has by now put "-" into Files.
    if (!line.Place.Folder.empty() && std::find(line.Files.begin(), line.Files.end(),
                                                std::string(lzhtool::StandardStreamName)) != line.Files.end())
        return UsageError(where, "standard input has no name to write into DIR: use -o OUT or -c");
    return lzhtool::UnpackCommand(line.Files, line.Place, line.JobOptions());
}

// Output to standard output sits in its buffer until here: a full disk or a
// closed pipe shows only now, and is an error as any other.
int CheckedStandardOutput(int status) {
    // A failed flush turns any status, even success or warning, into 1; otherwise the command's
    // status passes through unchanged.
    std::string reason;
    if (lzhtool::FlushStandardOutput(reason)) return status;
    std::fprintf(stderr, "lzh: stdout: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        lzhtool::PrepareFileAccess();
        // Lives until the try block is left, so it is still in place when standard output is
        // flushed.
        const lzhtool::TUtf8Console console;
        const std::vector<std::string> arguments = lzhtool::Utf8Arguments(argc, argv);
        std::vector<char*> pointers;
        // The loop variable is a reference, so the pointers lead into the strings of arguments,
        // which must stay unchanged while Run uses them. No null pointer ends the array: Run has
        // to go by argc.
        for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
        return CheckedStandardOutput(Run(static_cast<int>(pointers.size()), pointers.data()));
    } catch (const std::exception& e) {
        // Run catches only the parser's exceptions; other standard exceptions from the commands
        // end up here as a message and status 1.
        std::fprintf(stderr, "lzh: %s\n", e.what());
        return 1;
    }
}

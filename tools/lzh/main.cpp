// lzh: pack, unpack, test and inspect files in the LZH format.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Packs, unpacks, tests and inspects files in the LZH format (\"!HZL\" signature)."};
    app.require_subcommand(1);

    bool force = false;
    bool greedy = false;
    std::string in;
    std::string out;
    std::vector<std::string> files;

    CLI::App* pack =
        app.add_subcommand("pack", "Compress IN into OUT (default: IN with its last character replaced by \"_\")");
    pack->add_option("IN", in, "file to compress")->required();
    pack->add_option("OUT", out, "compressed file to write");
    pack->add_flag("-f,--force", force, "overwrite an existing OUT");
    pack->add_flag("--greedy", greedy, "always take the longest copy: faster, but a larger OUT");

    CLI::App* unpack = app.add_subcommand("unpack", "Decompress IN into OUT");
    unpack->add_option("IN", in, "compressed file")->required();
    unpack->add_option("OUT", out, "file to write")->required();
    unpack->add_flag("-f,--force", force, "overwrite an existing OUT");

    CLI::App* test = app.add_subcommand("test", "Decode each FILE and discard the output; one line per file");
    test->add_option("FILE", files, "compressed files")->required();

    CLI::App* info =
        app.add_subcommand("info", "Show the header of each FILE: signature, OriginalSize, stored size, ratio");
    info->add_option("FILE", files, "compressed files")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (pack->parsed()) return lzhtool::PackCommand(in, out, force, greedy);
    if (unpack->parsed()) return lzhtool::UnpackCommand(in, out, force);
    if (test->parsed()) return lzhtool::TestCommand(files);
    return lzhtool::InfoCommand(files);
}

// Streaming-encoder benchmark: one large input made of real executables, packed
// through the C interface in pieces with 1 thread and with each of several
// thread counts, beside gzip -9 (and pigz -9 where it is installed) on the same
// file, in one run: wall time, MB/s, ratio, peak resident memory, and each
// thread count's time against 1 thread's and gzip -9's.
//
// stream_bench [--size MB] [--threads N,...] [--goal-threads N] [FOLDER...]: the
// input is the regular ELF and PE files under the folders (default /usr/lib),
// in byte order of their paths, concatenated until it holds the size (default
// 280 MB); it is made in a temporary folder at each run and removed at the end.
// Each measurement runs in a process of its own, so that its peak resident
// memory is its own. With --tool PATH the lzh tool packs the same file too,
// with -j N and -j 1, through the same encoder and its own file handling; with
// --baseline PATH an lzh tool of another build packs it with -j N, and the
// image's size is compared with that build's.
#include <CLI/CLI.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "lzh.h"
#include "lzh/common/usable_cpus.h"

namespace fs = std::filesystem;

namespace {

// One size serves the copy loop in MakeInput and both buffers in Encode, so the two Encode buffers
// add 2 MiB to the resident memory measured for each encoding child.
constexpr std::size_t PieceSize = 1 << 20;

// Decides by the leading bytes, not by name or permission. A file that cannot be opened gives a
// gcount of 0 and so counts as no executable.
bool IsExecutable(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    // The literal is split because a hex escape takes every hex digit that follows: "\x7FELF"
    // would read the E as part of the number.
    return (file.gcount() == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0) ||
           (file.gcount() >= 2 && magic[0] == 'M' && magic[1] == 'Z');
}

// Concatenates the executables under the folders, in path order, into target; returns their count.
std::size_t MakeInput(const std::vector<std::string>& folders, std::uintmax_t size, const fs::path& target) {
    // Paths are gathered from all folders first and sorted as one list, so the order of the
    // folders on the command line does not affect the input.
    std::vector<fs::path> paths;
    for (const std::string& folder : folders) {
        std::error_code error;
        // The error_code overloads keep an unreadable folder from throwing. Its walk ends early
        // and the next folder is tried; if too little was found, the size check at the end reports
        // it.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             it != end; it.increment(error)) {
            if (error) break;
            // is_regular_file follows symbolic links, so links need their own test. Without it a
            // library reachable under several link names would enter the input several times.
            if (it->is_regular_file(error) && !it->is_symlink(error) && it->file_size(error) > 0) paths.push_back(it->path());
        }
    }
    // Directory iteration has no defined order. Sorting makes the same folder contents give the
    // same input on every run, which keeps results comparable.
    std::sort(paths.begin(), paths.end());
    std::ofstream out(target, std::ios::binary);
    std::vector<char> buffer(PieceSize);
    std::uintmax_t total = 0;
    std::size_t used = 0;
    for (const fs::path& path : paths) {
        if (total >= size) break;
        // The magic is tested only here, after the size check, so files beyond the point where the
        // input is full are never opened.
        if (!IsExecutable(path)) continue;
        std::ifstream in(path, std::ios::binary);
        ++used;
        while (total < size && in) {
            // The last file is cut so that the total lands exactly on size: with 300000 bytes
            // still wanted, the read asks for 300000 instead of a full piece. A short read at the
            // end of a file puts the stream in a failed state, which ends the inner loop.
            in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(buffer.size(), size - total)));
            out.write(buffer.data(), in.gcount());
            total += static_cast<std::uintmax_t>(in.gcount());
        }
    }
    // The parent uses the requested size as the input length in every speed and ratio, so a
    // shorter input has to be an error rather than a smaller measurement.
    if (total < size) throw std::runtime_error("the folders hold fewer executable bytes than asked for");
    return used;
}

// The child's part: packs input into output with the streaming encoder, reading
// and writing in pieces of a mebibyte.
int Encode(const std::string& input, const std::string& output, unsigned threads) {
    FILE* in = std::fopen(input.c_str(), "rb");
    FILE* out = std::fopen(output.c_str(), "wb");
    // The early returns leave open files and the encoder to process exit, since main returns this
    // value as the child's exit status at once.
    if (in == nullptr || out == nullptr) return 1;
    // The encoder is told the total input length before the first byte is fed, so the input must
    // be a file whose size is known, not a pipe.
    const long long size = static_cast<long long>(fs::file_size(input));
    lzh_encoder* e = lzh_encoder_new();
    if (e == nullptr || lzh_encoder_set_threads(e, threads) != LZH_OK || lzh_encode_stream_begin(e, size) != LZH_OK)
        return 1;
    std::vector<unsigned char> inBytes(PieceSize), outBytes(PieceSize);
    // Position and size both start at 0, which looks like a fully consumed buffer and makes the
    // first pass of the loop read the first piece.
    lzh_in_buffer inBuffer{inBytes.data(), 0, 0};
    int ends = 0;
    for (int finished = 0; !finished;) {
        // New input is read only when the encoder has taken all of the previous piece; refilling
        // earlier would overwrite bytes it has not consumed. Once the end is seen there are no
        // more reads, but the loop goes on until the encoder has handed out its remaining output.
        if (inBuffer.pos == inBuffer.size && !ends) {
            inBuffer.size = std::fread(inBytes.data(), 1, inBytes.size(), in);
            inBuffer.pos = 0;
            // A short read marks the end. With 280000000 bytes, 267 full pieces are followed by
            // one of 30208 bytes, which sets the flag. If the size is an exact multiple of the
            // piece, one further read returns 0 bytes and sets it with an empty buffer.
            ends = inBuffer.size < inBytes.size();
        }
        // The output descriptor is rebuilt on each pass, so its position afterwards is the number
        // of bytes this call produced, which may be 0.
        lzh_out_buffer outBuffer{outBytes.data(), outBytes.size(), 0};
        if (lzh_encode_stream(e, &inBuffer, &outBuffer, ends, &finished) != LZH_OK) {
            std::fprintf(stderr, "stream_bench: %s\n", lzh_encoder_message(e));
            return 1;
        }
        if (std::fwrite(outBytes.data(), 1, outBuffer.pos, out) != outBuffer.pos) return 1;
    }
    lzh_encoder_free(e);
    std::fclose(in);
    // Closing the output writes out what stdio still buffers, so a full disk may show only here;
    // the result therefore decides the exit status.
    return std::fclose(out) == 0 ? 0 : 1;
}

// What Measure learns about one child process: wall time, peak resident memory and the load from
// elsewhere.
struct TRun {
    double Seconds;
    double ResidentMiB;
    double OtherCores;  // processors kept busy meanwhile by other processes, on average
};

// Seconds of processor time the whole machine has spent busy since it started.
double MachineBusySeconds() {
    // The first line of /proc/stat starts with a label and sums all processors. Idle and iowait
    // are read only to reach the later columns and are left out of the sum. The counters are in
    // clock ticks, hence the division: at 100 ticks per second, 500 ticks are 5 seconds.
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return static_cast<double>(user + nice + system + irq + softirq + steal) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs argv as a child process, its standard output into outPath when given.
TRun Measure(std::vector<std::string> args, const std::string& outPath = "") {
    // The child inherits a copy of any unflushed text, and freopen would write that copy out a
    // second time. Flushing also keeps this process's lines ahead of what the child prints itself.
    std::fflush(stdout);
    const double busyBefore = MachineBusySeconds();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!outPath.empty()) {
            FILE* out = std::freopen(outPath.c_str(), "wb", stdout);
            // _exit skips the exit handlers and stdio buffers inherited from the parent. The
            // status 127 is nonzero, so the parent reports the run as failed.
            if (out == nullptr) _exit(127);
        }
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which stay alive until execvp replaces the
        // process. execvp needs the closing null pointer and returns only on failure.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child, where getrusage would merge all children
    // so far. A failed fork, death by a signal and a nonzero status all throw, so a table row
    // always stands for a successful run.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + (args.size() > 1 ? " " + args[1] : "") + " failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double own = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Busy time of the machine minus the child's own, per second of wall time: if the machine was
    // busy for 30 s and the child used 16 s during a 2 s run, 7.0 other processors were busy.
    // Coarse ticks can make the difference slightly negative, hence the clamp to 0.
    const double others = std::max(0.0, MachineBusySeconds() - busyBefore - own) / seconds;
    // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB.
    return TRun{seconds, static_cast<double>(usage.ru_maxrss) / 1024.0, others};
}

// The four-iterator form of std::equal also compares lengths, so a file that is only a prefix of
// the other does not match.
bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The 1, 5 and 15 minute load averages: how busy the machine was with other work.
std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string a, b, c;
    load >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The two factors run in opposite directions: larger is better for the speed-up, smaller for the
// gzip column. With 40 s for single, 8 s for the run and 32 s for gzip, the row shows 5.00 x and
// 0.25 x, and 280 MB of input gives 35.00 MB/s.
void PrintRow(const std::string& name, const TRun& run, std::uintmax_t input, std::uintmax_t output,
              const TRun& single, const TRun& gzip) {
    std::printf("%-20s %8.2f s %9.2f MB/s %8.3f%% %9.1f MiB %8.2f x %8.2f x %7.1f\n", name.c_str(), run.Seconds,
                static_cast<double>(input) / 1e6 / run.Seconds,
                100.0 * static_cast<double>(output) / static_cast<double>(input), run.ResidentMiB,
                single.Seconds / run.Seconds, run.Seconds / gzip.Seconds, run.OtherCores);
}

// The shell's exit status is the answer; the output is discarded.
bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// The program runs in three roles: with --encode it is an encoding child, with --make-input the
// child that builds the input, and otherwise the parent that starts these children and prints the
// table.
int main(int argc, char** argv) {
    CLI::App app{"Packs one large input of real executables with the streaming encoder (1 to N threads), "
                 "gzip -9 and pigz -9."};
    std::vector<std::string> folders{"/usr/lib"};
    double sizeMB = 280;
    std::vector<unsigned> threadCounts{2, 4, 8, 16};
    unsigned goalThreads = 8;
    unsigned threads = 1;
    std::string encodeInput, encodeOutput, makeInput, tool, baseline;
    app.add_option("FOLDER", folders, "folders whose ELF and PE files make the input")->capture_default_str();
    app.add_option("--size", sizeMB, "input size in MB (10^6 bytes)")->capture_default_str();
    app.add_option("--threads", threadCounts, "thread counts of the parallel runs")
        ->delimiter(',')
        ->capture_default_str();
    app.add_option("--goal-threads", goalThreads, "the thread count the goals are stated for")->capture_default_str();
    app.add_option("--tool", tool, "the lzh tool, to time `lzh pack -j N -c` and `-j 1` as well");
    app.add_option("--baseline", baseline, "an lzh tool of another build, whose image size is compared");
    // The empty group name hides this option and the three after it from the help text; the parent
    // passes them to its own children.
    app.add_option("--encode-threads", threads, "(internal) the child's thread count")->group("");
    app.add_option("--encode", encodeInput, "(internal) pack this file in a child process")->group("");
    app.add_option("--output", encodeOutput, "(internal) the child's output")->group("");
    app.add_option("--make-input", makeInput, "(internal) make the input in a child process")->group("");
    CLI11_PARSE(app, argc, argv);
    if (!encodeInput.empty()) return Encode(encodeInput, encodeOutput, threads);
    const auto size = static_cast<std::uintmax_t>(sizeMB * 1e6);
    if (!makeInput.empty()) {
        try {
            // MakeInput runs while the arguments are evaluated, so the line appears only after the
            // input is complete, and not at all if it throws.
            std::printf("input: %.0f MB from %zu executables under", static_cast<double>(size) / 1e6,
                        MakeInput(folders, size, makeInput));
            for (const std::string& folder : folders) std::printf(" %s", folder.c_str());
            std::printf(" (in name order)\n");
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stream_bench: %s\n", e.what());
            return 1;
        }
    }

    // The process id in the name keeps benchmarks running at the same time out of each other's
    // files.
    const fs::path work = fs::temp_directory_path() / ("stream_bench-" + std::to_string(getpid()));
    try {
        fs::create_directories(work);
        const fs::path input = work / "input";
        // The link names the running binary itself, so the children are the same program whatever
        // argv[0] or the current folder is.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // Made by a child, so that this process stays small: a child's peak
        // resident memory counts the parent's from before its exec.
        std::vector<std::string> make{self, "--make-input", input.string(), "--size", std::to_string(sizeMB)};
        make.insert(make.end(), folders.begin(), folders.end());
        // The measurement is dropped; the call serves to run the child and to throw if it fails.
        Measure(make);
        std::printf("machine: %u processors usable by this process, %ld online; load average before: %s\n",
                    lzh::UsableCpus(), sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());
        // Reading the input once to its end brings it into the page cache, so the first timed run
        // does not pay for disk reads that later runs are spared.
        std::ifstream(input, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());

        const auto run = [&](unsigned n, const fs::path& out) {
            return Measure(
                {self, "--encode", input.string(), "--output", out.string(), "--encode-threads", std::to_string(n)});
        };
        // This run comes first because its image is what the later images are compared with, and
        // its time is the base of the speed-up column.
        const TRun single = run(1, work / "single.lzh");
        std::vector<std::pair<unsigned, TRun>> parallelRuns;
        for (const unsigned n : threadCounts) {
            // Each thread count overwrites the same file, so the comparison has to follow at once.
            // The image must not depend on the number of threads.
            parallelRuns.emplace_back(n, run(n, work / "parallel.lzh"));
            if (!SameFiles(work / "parallel.lzh", work / "single.lzh"))
                throw std::runtime_error("the images of 1 and " + std::to_string(n) + " threads differ");
        }
        // Every row is set against this time, so gzip is required: if it is missing, the child
        // exits with 127 and the whole benchmark stops. pigz is optional.
        const TRun gzip = Measure({"gzip", "-9", "-c", input.string()}, (work / "input.gz").string());
        std::vector<std::pair<std::string, TRun>> pigzRuns;
        if (OnPath("pigz")) {
            for (const unsigned n : {goalThreads, 16u})
                pigzRuns.emplace_back("pigz -9 -p " + std::to_string(n),
                                      Measure({"pigz", "-9", "-p", std::to_string(n), "-c", input.string()},
                                              (work / "input.pigz").string()));
        }
        // The pigz runs share one output file, so this is the size left by the last of them and is
        // printed in each pigz row.
        const std::uintmax_t pigzSize = pigzRuns.empty() ? 0 : fs::file_size(work / "input.pigz");
        // The tool must produce the library's image byte for byte; only then can its rows use the
        // same packed size.
        const auto pack = [&](unsigned n, const fs::path& out) {
            const TRun result = Measure({tool, "pack", "-j", std::to_string(n), "-c", input.string()}, out.string());
            if (!SameFiles(out, work / "single.lzh"))
                throw std::runtime_error("lzh pack -j " + std::to_string(n) + " differs from the library's image");
            return result;
        };
        std::vector<std::pair<std::string, TRun>> toolRuns;
        if (!tool.empty()) {
            // The -j 1 run has to stay first: the tool's speed-up is computed against toolRuns[0],
            // so its own file handling is on both sides of the division.
            toolRuns.emplace_back("lzh pack -j 1", pack(1, work / "tool.lzh"));
            toolRuns.emplace_back("lzh pack -j " + std::to_string(goalThreads), pack(goalThreads, work / "tool.lzh"));
        }
        std::uintmax_t baselineSize = 0;
        TRun baselineRun{};
        if (!baseline.empty()) {
            // This image comes from another build and may differ, so only its size is kept and its
            // bytes are not compared.
            baselineRun = Measure({baseline, "pack", "-j", std::to_string(goalThreads), "-c", input.string()},
                                  (work / "baseline.lzh").string());
            baselineSize = fs::file_size(work / "baseline.lzh");
        }
        lzh_decoder* d = lzh_decoder_new();
        // Decoding the single-thread image is enough for the parallel and tool runs too, since
        // theirs were already found identical to it. This happens before any row is printed.
        if (d == nullptr || lzh_decode_file(d, (work / "single.lzh").c_str(), (work / "back").c_str()) != LZH_OK ||
            !SameFiles(work / "back", input))
            throw std::runtime_error("the image does not decode back to the input");
        lzh_decoder_free(d);

        const std::uintmax_t packed = fs::file_size(work / "single.lzh");
        std::printf("%-20s %10s %14s %9s %13s %10s %10s %7s\n", "", "wall", "speed", "ratio", "peak RSS",
                    "speed-up", "of gzip", "others");
        PrintRow("lzh, 1 thread", single, size, packed, single, gzip);
        for (const auto& [n, parallelRun] : parallelRuns)
            PrintRow("lzh, " + std::to_string(n) + " threads", parallelRun, size, packed, single, gzip);
        PrintRow("gzip -9", gzip, size, fs::file_size(work / "input.gz"), single, gzip);
        for (const auto& [pigzName, pigzRun] : pigzRuns) PrintRow(pigzName, pigzRun, size, pigzSize, single, gzip);
        if (pigzRuns.empty()) std::printf("%-20s (not installed)\n", "pigz -9");
        for (const auto& [toolName, toolRun] : toolRuns)
            PrintRow(toolName, toolRun, size, packed, toolRuns[0].second, gzip);
        if (!baseline.empty())
            PrintRow("baseline -j " + std::to_string(goalThreads), baselineRun, size, baselineSize, single, gzip);
        std::printf("\"speed-up\": 1 thread's time (for the tool: -j 1's) over the row's; "
                    "\"of gzip\": the row's time over gzip -9's\n");
        // The summary appears only if the goal's thread count was among those measured: the
        // default 8 is in 2,4,8,16, but with --threads 2,4 no line is printed.
        for (const auto& [n, parallelRun] : parallelRuns) {
            if (n != goalThreads) continue;
            std::printf("%u threads: %.2f x faster than 1 thread (goal: at least 5), %.2f x the time of gzip -9 "
                        "(goal: at most 0.2), %.1f MiB resident (goal: at most 64)\n",
                        n, single.Seconds / parallelRun.Seconds, parallelRun.Seconds / gzip.Seconds,
                        parallelRun.ResidentMiB);
        }
        // An image of 100400000 bytes against a baseline of 100000000 prints 0.400%; a smaller
        // image gives a negative figure.
        if (!baseline.empty())
            std::printf("image: %.3f%% larger than the baseline's %ju bytes (goal: at most 0.5%%)\n",
                        100.0 * (static_cast<double>(packed) / static_cast<double>(baselineSize) - 1.0), baselineSize);
        std::printf("load average after: %s; \"others\": processors busy with other work during each run\n",
                    LoadAverage().c_str());
        fs::remove_all(work);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stream_bench: %s\n", e.what());
        // The folder holds the whole input and several packed copies, so it is removed after a
        // failure as well.
        fs::remove_all(work);
        return 1;
    }
}

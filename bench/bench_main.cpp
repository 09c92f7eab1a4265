// wdnpart_bench: runs the tool's phases in this process on one network and prints, per
// phase, wall time and peak resident memory; then the share of the tool's own code, the
// ratios to the engine's ENopen, and the same engine under Node for comparison.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_driver.h"
#include "base/beside.h"
#include "base/console_sink.h"
#include "bench/engine_timing.h"
#include "bench/phase_recorder.h"
#include "bench/single_period.h"
#include "graph/graph_phase.h"
#include "network/reading_phase.h"
#include "output/writers.h"
#include "partition/partitioner.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace {

constexpr const char* usage =
    "usage: wdnpart_bench NETWORK.inp [--single-period] [--no-hydraulics] [--count-instructions] [--one-thread] [--no-peer]\n"
    "                     [--engine-repeat K] [--work DIR] [--arguments \"PARTS EDGE NODE PUMPFACTOR ALGORITHM ASYMMETRY\"]\n"
    "  --single-period       run a copy whose [TIMES] Duration is 0\n"
    "  --no-hydraulics       the engine opens the network but runs no hydraulics (the tool's own\n"
    "                        phases on networks whose simulation takes too long); no peer\n"
    "  --count-instructions  under valgrind --tool=callgrind --instr-atstart=no: one dump per own phase\n"
    "  --one-thread          the phases one after another, nothing beside the engine (as --count-instructions)\n"
    "  --no-peer             skip the same engine under Node (bench/peer_simulation.mjs)\n"
    "  --engine-repeat K     then K rounds of the engine alone, ours and Node's in turn; the best of each\n"
    "  --work DIR            where the copy of the network and the outputs go (default /tmp/wdnpart-bench)\n"
    "  --arguments           the tool's arguments 2 to 7 (default \"4 1 1 1.0 0 5\")\n"
    "The table goes to standard output, the tool's own console text to standard error.\n";

// Defaults stand for whatever the command line leaves out. `arguments` holds the six words that
// main puts after the program name and the copied network's name when it builds the tool's command
// line.
struct Options {
    std::string network;
    bool single_period = false;
    bool peer = true;
    bool hydraulics = true;
    bool count_instructions = false;
    bool one_thread = false;
    int engine_repeat = 0;
    std::string work = "/tmp/wdnpart-bench";
    std::vector<std::string> arguments = {"4", "1", "1", "1.0", "0", "5"};
};

// Returns false, which makes main print the usage and exit with 1, on an unknown option, a second
// network name or no network at all. An option that takes a value is matched when a word follows
// it, so a trailing "--work" falls through to the last branch and is refused as well.
bool parseOptions(int count, char** arguments, Options& options) {
    for (int i = 1; i < count; ++i) {
        const std::string option = arguments[i];
        if (option == "--single-period") {
            options.single_period = true;
        } else if (option == "--one-thread") {
            options.one_thread = true;
        } else if (option == "--no-peer") {
            options.peer = false;
        } else if (option == "--count-instructions") {
            options.count_instructions = true;
            // No option turns the peer back on, so the order of options on the command line does
            // not matter here.
            options.peer = false;
        } else if (option == "--no-hydraulics") {
            options.hydraulics = false;
            options.peer = false;
        } else if (option == "--engine-repeat" && i + 1 < count) {
            // atoi gives 0 for text that is not a number, and main runs the rounds for values
            // above 0, so such text simply means no rounds.
            options.engine_repeat = std::atoi(arguments[++i]);
        } else if (option == "--work" && i + 1 < count) {
            options.work = arguments[++i];
        } else if (option == "--arguments" && i + 1 < count) {
            // The one quoted argument is split at white space, so "8 1 1 1.0 0 5" gives six words.
            // The defaults are cleared first; a list that is not exactly six words long is
            // refused, not filled up from them.
            std::istringstream words(arguments[++i]);
            options.arguments.clear();
            for (std::string word; words >> word;) options.arguments.push_back(word);
            if (options.arguments.size() != 6) return false;
        } else if (!option.empty() && option[0] != '-' && options.network.empty()) {
            options.network = option;
        } else {
            return false;
        }
    }
    return !options.network.empty();
}

// The tool writes its outputs beside its input, so it runs on a copy in the work folder.
bool prepareInput(const Options& options, std::string& copy_name) {
    std::ifstream in(options.network, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The edit is made on the text in memory, so the user's own network file is never written to.
    if (options.single_period) text = wdn::singlePeriodText(text);
    // With an error code the call does not throw. A folder that could not be made shows up below,
    // when the output stream fails to open and the function returns false.
    std::error_code error;
    std::filesystem::create_directories(options.work, error);
    std::filesystem::path name = std::filesystem::path(options.network).filename();
    // "net.inp" becomes "net.single-period.inp", so the shortened copy and the full one can lie
    // side by side in the work folder with their outputs apart.
    if (options.single_period) name.replace_extension(".single-period.inp");
    copy_name = (std::filesystem::path(options.work) / name).string();
    std::ofstream out(copy_name, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the last buffer. Testing the stream before this would miss a write error,
    // such as a full disk, that appears at the flush.
    out.close();
    return static_cast<bool>(out);
}

// What the Node process reported. While `ran` is false the other fields hold their defaults and
// mean nothing; `codes` is the raw text between the brackets of the JSON array.
struct Peer {
    bool ran = false;
    double open_seconds = 0.0;
    double simulation_seconds = 0.0;
    long steps = 0;
    std::string codes;
};

// Finds the text "key": and lets strtod read what follows, which stops by itself at the comma or
// brace. The 3 stands for two quotes and the colon: for "steps" the number is read 5 + 3 = 8
// characters after the match. This works while the writer puts no space before the colon. A
// missing key gives -1.
double jsonNumber(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1.0 : std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// Inside single quotes the shell takes every character as it is except the quote itself. That one
// is written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the Node script on the network and waits for it to end. A pipe that does not open, a
// non-zero exit or output without the open time gives back a Peer whose `ran` is still false;
// callers must test that before using the numbers.
Peer runPeer(const std::string& network) {
    Peer peer;
    const std::string command =
        "node " + shellQuoted(std::string(WDNPART_SOURCE_DIR) + "/bench/peer_simulation.mjs") + " " + shellQuoted(network);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return peer;
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe. The
    // shell's own exit status arrives here too, which is how a missing node command is noticed.
    if (pclose(pipe) != 0 || output.find("\"open_seconds\"") == std::string::npos) return peer;
    peer.ran = true;
    peer.open_seconds = jsonNumber(output, "open_seconds");
    peer.simulation_seconds = jsonNumber(output, "simulation_seconds");
    peer.steps = static_cast<long>(jsonNumber(output, "steps"));
    const size_t codes = output.find("\"codes\":[");
    // The searched text is 9 characters long, so the copy starts just after the opening bracket
    // and stops before the closing one. An empty array leaves `codes` empty and the report then
    // prints no codes.
    if (codes != std::string::npos) peer.codes = output.substr(codes + 9, output.find(']', codes) - codes - 9);
    return peer;
}

// Best of several rounds of the engine alone, ours and Node's taken in turn so that both
// see the same load of the machine.
struct EngineRounds {
    int rounds = 0;
    // Starting values larger than any real time, so that the first round always replaces them.
    // They mean something only once `rounds` is above 0, which the report checks.
    double open = 1e300, simulation = 1e300, peer_open = 1e300, peer_simulation = 1e300;
    int64_t steps = 0;
};

// Expects the watched run to be over, since the engine is used again here from the calling thread.
// Rounds follow one another, never in parallel, so ours and Node's do not compete for the
// processor.
EngineRounds runEngineRounds(const std::string& network, int rounds) {
    EngineRounds best;
    for (int round = 0; round < rounds; ++round) {
        const wdn::EngineRun ours = wdn::runEngineAlone(network);
        const Peer peer = runPeer(network);
        // A round counts only if both sides finished: the first failure ends the loop, and the
        // minima and `rounds` stay as the earlier rounds left them. Engine codes below 100 are
        // warnings and pass.
        if (ours.open_code >= 100 || !peer.ran) break;
        best.open = std::min(best.open, ours.open_seconds);
        // The minima are taken separately, so the best opening and the best simulation may come
        // from different rounds.
        best.simulation = std::min(best.simulation, ours.simulation_seconds);
        best.peer_open = std::min(best.peer_open, peer.open_seconds);
        best.peer_simulation = std::min(best.peer_simulation, peer.simulation_seconds);
        best.steps = ours.steps;
        best.rounds = round + 1;
    }
    // The rounds brought the engine back into use after main had shut it down, so it is shut down
    // once more.
    wdn::shutdownToolkit();
    return best;
}

// Decides which total of the report a line's time goes to.
enum class Kind { own, engine, partitioner };

struct Line {
    std::string name;
    Kind kind;
    double seconds;
    double cpu_seconds;
    int64_t peak_kib;
    int64_t peak_so_far_kib;
    double beside = 0.0;  // of `seconds`, the time during which the engine worked on another thread
};

using Spans = std::vector<std::pair<int64_t, int64_t>>;

// The engine's calls on other threads, merged into disjoint spans.
Spans besideUnion() {
    Spans spans;
    for (const wdn::EngineSpan& span : wdn::besideSpans()) spans.emplace_back(span.start_ns, span.end_ns);
    // Pairs sort by start first, so a span can only touch or overlap the last merged one, and a
    // single pass is enough.
    std::sort(spans.begin(), spans.end());
    Spans merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second) {
            // The maximum keeps the longer end when a span lies inside the previous one: 0-10
            // followed by 2-5 stays 0-10.
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

// Two intervals share the time from the later start to the earlier end. That difference is
// negative when they do not meet, hence the floor at 0. A line at 2-6 and an engine call at 4-9
// share 6 - 4 = 2. `beside` must be disjoint, as besideUnion returns it.
double overlapSeconds(const Spans& line, const Spans& beside) {
    int64_t overlap = 0;
    for (const auto& [start, end] : line)
        for (const auto& [beside_start, beside_end] : beside)
            overlap += std::max<int64_t>(0, std::min(end, beside_end) - std::max(start, beside_start));
    return static_cast<double>(overlap) * 1e-9;
}

// Goes by the name alone. The engine watch names its lines "P: ENopen", "P: hydraulics" and "P:
// ENclose", so a driver phase whose name contained a colon and a space would be taken for the
// engine's. The sampling line made in tableLines has such a name and is therefore given its kind
// explicitly.
Kind kindOf(const std::string& name) {
    if (name == "METIS") return Kind::partitioner;
    if (name.find(": ") != std::string::npos || name == "toolkit shutdown") return Kind::engine;
    return Kind::own;
}

// The recorder's lines, with the tool's reads between the engine's steps taken out of
// the hydraulics line into a line of their own.
std::vector<Line> tableLines(const wdn::PhaseRecorder& recorder) {
    std::vector<Line> lines;
    const Spans beside = besideUnion();
    for (const wdn::PhaseRecord& record : recorder.records()) {
        Line line{record.name, kindOf(record.name), record.seconds, record.cpu_seconds, record.peak_kib,
                  record.peak_so_far_kib, overlapSeconds(record.spans, beside)};
        const std::string suffix = ": hydraulics";
        // The comparison is strict, so a name consisting of the suffix alone, with no phase in
        // front, is left as an ordinary line.
        if (record.name.size() > suffix.size() && record.name.ends_with(suffix)) {
            // "graph arrays: hydraulics" gives back "graph arrays", the key under which the watch
            // keeps its tally.
            const std::string phase = record.name.substr(0, record.name.size() - suffix.size());
            const wdn::EngineTally tally = wdn::engineTally(phase);
            // The watch stays on the hydraulics line between ENrunH and ENnextH, so the tool's
            // reads are inside the recorded time. Taking them out here and adding them as a line
            // below keeps the sum of all lines unchanged: 10 s with 2 s of reads becomes 8 s and 2
            // s.
            line.seconds -= tally.sampling_seconds;
            line.cpu_seconds -= tally.sampling_cpu_seconds;
            lines.push_back(line);
            // Both lines show the same peak memory, because the recorder measured them as one
            // phase and the peak cannot be divided.
            if (tally.steps > 0)
                lines.push_back({phase + ": sampling (own reads between steps)", Kind::own, tally.sampling_seconds,
                                 tally.sampling_cpu_seconds, record.peak_kib, record.peak_so_far_kib, 0.0});
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::own: return "own";
        case Kind::engine: return "engine";
        case Kind::partitioner: return "METIS";
    }
    return "";
}

double mib(int64_t kib) { return static_cast<double>(kib) / 1024.0; }
// Gives 0 when the divisor is 0 or negative, so a phase that did not run, or a number missing from
// the peer's output (-1), prints as 0.000 and not as infinity.
double ratio(double a, double b) { return b > 0.0 ? a / b : 0.0; }

// Copied out of the run before its tables are released, as the report is printed after that.
struct Sizes {
    size_t vertices = 0;
    size_t edges = 0;
};

// Adds up the table lines, prints the table and the ratios for a reader, then repeats the figures
// as one row for scripts. Ratios use the recorder's raw times, so the sampling reads have to be
// subtracted again where they are not wanted.
void printReport(const Options& options, const std::string& copy_name, const Sizes& run,
                 const wdn::PhaseRecorder& recorder, const Peer& peer, const EngineRounds& rounds,
                 const std::string& failure) {
    const std::vector<Line> lines = tableLines(recorder);
    double total = 0.0, own = 0.0, own_alone = 0.0, engine = 0.0, partitioner = 0.0, peak_so_far = 0.0;
    double total_cpu = 0.0;
    for (const Line& line : lines) {
        total += line.seconds;
        total_cpu += line.cpu_seconds;
        // `own_alone` leaves out the time in which the engine was busy on another thread, `own`
        // keeps it. An own line of 3 s with 2 s beside adds 1 s to the first and 3 s to the
        // second.
        if (line.kind == Kind::own) own_alone += line.seconds - line.beside;
        (line.kind == Kind::own ? own : line.kind == Kind::engine ? engine : partitioner) += line.seconds;
        peak_so_far = std::max(peak_so_far, mib(line.peak_so_far_kib));
    }
    // The engine's calls on other threads, added up by name (ENopenH and ENinitH are one line).
    struct BesideLine {
        std::string name;
        double seconds = 0.0;
        int64_t first_ns = 0, last_ns = 0;
    };
    std::vector<BesideLine> beside;
    double beside_total = 0.0;
    for (const wdn::EngineSpan& span : wdn::besideSpans()) {
        const double seconds = static_cast<double>(span.end_ns - span.start_ns) * 1e-9;
        beside_total += seconds;
        auto line = std::find_if(beside.begin(), beside.end(), [&](const BesideLine& l) { return l.name == span.name; });
        // insert returns the position of the new entry, so the two updates below serve a new name
        // and a known one alike. `first_ns` stays that of the first span met, while `last_ns`
        // moves on with later ones.
        if (line == beside.end()) line = beside.insert(beside.end(), {span.name, 0.0, span.start_ns, span.end_ns});
        line->seconds += seconds;
        line->last_ns = span.end_ns;
    }
    // A phase that never ran gives a line of zeros, so the sums below need no special case when a
    // run ended early.
    const auto lineOf = [&](const std::string& name) {
        for (const Line& line : lines)
            if (line.name == name) return line;
        return Line{name, kindOf(name), 0.0, 0.0, 0, 0, 0.0};
    };
    const auto besideSeconds = [&](const std::string& name) {
        for (const BesideLine& line : beside)
            if (line.name == name) return line.seconds;
        return 0.0;
    };
    // The step count and the sampling time in the report are those of this one phase.
    const wdn::EngineTally sampling = wdn::engineTally("graph arrays");
    // ENopen runs beside the reading in the tool; a run that makes it on the main thread
    // has it as a line of its own.
    const double open = besideSeconds("graph arrays: ENopen") + recorder.seconds("graph arrays: ENopen");
    const double reading = recorder.seconds("reading");
    const Line arrays_line = lineOf("graph arrays");
    // Only the part of the arrays' line without the engine beside it is counted: the phase may
    // spend the rest waiting for the network to be opened, which is not assembly work.
    const double assembly = recorder.seconds("graph tables + adjacency") + arrays_line.seconds - arrays_line.beside;
    // The recorder's figure still contains the sampling reads, which tableLines removed from its
    // own copy of the line only.
    const double simulation = recorder.seconds("graph arrays: hydraulics") - sampling.sampling_seconds;

    std::printf("network     %s%s%s\n", options.network.c_str(), options.single_period ? " (single period)" : "",
                options.hydraulics ? "" : " (NO HYDRAULICS: the engine's hydraulic calls were skipped)");
    std::printf("run on      %s with arguments", copy_name.c_str());
    for (const std::string& argument : options.arguments) std::printf(" %s", argument.c_str());
    std::printf("\nvertices %zu, edges %zu, hydraulic steps %lld\n", run.vertices, run.edges,
                static_cast<long long>(sampling.steps));
    if (!failure.empty()) std::printf("NOTE: %s\n", failure.c_str());
    std::printf("\nThe run's main thread, phase by phase (\"beside s\": of the wall time, how much the engine\n"
                "worked on another thread meanwhile; \"alone s\": the rest, for the tool's own lines)\n");
    std::printf("%-48s %-7s %9s %7s %9s %9s %9s %10s %11s\n", "phase", "kind", "wall s", "share", "beside s",
                "alone s", "cpu s", "peak MiB", "so far MiB");
    for (const Line& line : lines) {
        const double alone = line.kind == Kind::own ? line.seconds - line.beside : 0.0;
        std::printf("%-48s %-7s %9.3f %6.1f%% %9.3f %9.3f %9.3f %10.1f %11.1f\n", line.name.c_str(),
                    kindName(line.kind), line.seconds, 100.0 * ratio(line.seconds, total), line.beside, alone,
                    line.cpu_seconds, mib(line.peak_kib), mib(line.peak_so_far_kib));
    }
    if (!recorder.peaksArePerPhase()) std::printf("(peaks are the process's peak so far: the mark cannot be reset here)\n");
    if (!beside.empty()) {
        std::printf("\nThe engine's calls on other threads\n");
        // The start of the first recorded span is time zero for these lines: a call beginning half
        // a second later prints "from 0.500 s". It needs at least one record with a span.
        const int64_t run_start = recorder.records().front().spans.front().first;
        for (const BesideLine& line : beside)
            std::printf("%-48s %-7s %9.3f  from %.3f s to %.3f s of the run\n", line.name.c_str(), "engine",
                        line.seconds, static_cast<double>(line.first_ns - run_start) * 1e-9,
                        static_cast<double>(line.last_ns - run_start) * 1e-9);
    }
    // The time beside is not part of the total, since it ran in parallel with the main thread's
    // lines. Own alone, engine and METIS therefore need not add up to the total: what is left is
    // own time that overlapped the engine.
    std::printf("\ntotal %.3f s wall: own code alone %.3f s (%.2f%%); engine %.3f s on the main thread and %.3f s "
                "beside it; METIS %.3f s\n",
                total, own_alone, 100.0 * ratio(own_alone, total), engine, beside_total, partitioner);
    std::printf("own lines of the main thread, waits for the engine included: %.3f s (%.2f%%)\n", own,
                100.0 * ratio(own, total));
    // The sampling line is an own line with nothing beside it, so its full time is in `own_alone`
    // and can be subtracted directly.
    std::printf("own alone without the sampling reads: %.3f s (%.2f%%)\n", own_alone - sampling.sampling_seconds,
                100.0 * ratio(own_alone - sampling.sampling_seconds, total));
    std::printf("processor time of the process (all threads) %.3f s\n", total_cpu);
    std::printf("reading / ENopen          %.3f\n", ratio(reading, open));
    std::printf("graph assembly / ENopen   %.3f   (tables, adjacency and the arrays' time alone, without the "
                "sampling reads)\n",
                ratio(assembly, open));
    std::printf("sampling / simulation     %.3f\n", ratio(sampling.sampling_seconds, simulation));
    std::printf("peak resident memory      %.1f MiB; engine memory %.1f MiB\n", peak_so_far,
                mib(static_cast<int64_t>(wdn::engine_testing::guestMemorySize() / 1024)));
    if (options.peer) {
        if (!peer.ran) {
            std::printf("Node peer: did not run (is node on the PATH?)\n");
        } else {
            std::printf("Node peer: ENopen %.3f s, simulation %.3f s, %ld steps%s%s\n", peer.open_seconds,
                        peer.simulation_seconds, peer.steps, peer.codes.empty() ? "" : ", codes ", peer.codes.c_str());
            // A value below 1 means ours was faster: 2 s against Node's 4 s prints 0.500.
            std::printf("ours / Node: ENopen %.3f, simulation %.3f, both %.3f\n", ratio(open, peer.open_seconds),
                        ratio(simulation, peer.simulation_seconds),
                        ratio(open + simulation, peer.open_seconds + peer.simulation_seconds));
        }
    }
    if (rounds.rounds > 0) {
        std::printf("engine alone, best of %d rounds (%lld steps): ours ENopen %.3f s, simulation %.3f s; Node ENopen "
                    "%.3f s, simulation %.3f s\n",
                    rounds.rounds, static_cast<long long>(rounds.steps), rounds.open, rounds.simulation, rounds.peer_open,
                    rounds.peer_simulation);
        std::printf("engine alone, ours / Node: ENopen %.3f, simulation %.3f, both %.3f\n",
                    ratio(rounds.open, rounds.peer_open), ratio(rounds.simulation, rounds.peer_simulation),
                    ratio(rounds.open + rounds.simulation, rounds.peer_open + rounds.peer_simulation));
    }
    // One tab-separated line for collecting results.
    std::printf("\nresult\t%s\t%s\t%zu\t%zu\t%lld", std::filesystem::path(options.network).filename().c_str(),
                sampling.steps == 1 ? "1 period" : "extended", run.vertices, run.edges,
                static_cast<long long>(sampling.steps));
    // The columns are written as name=value because the set of phases varies from run to run.
    // Whoever collects the rows should look fields up by name and not by position; the peer and
    // best-of-rounds fields appear only when those ran.
    for (const Line& line : lines) std::printf("\t%s=%.3f", line.name.c_str(), line.seconds);
    for (const Line& line : lines)
        if (line.beside > 0.0) std::printf("\tbeside:%s=%.3f", line.name.c_str(), line.beside);
    for (const BesideLine& line : beside) std::printf("\t%s=%.3f", line.name.c_str(), line.seconds);
    std::printf("\tcpu:total=%.3f", total_cpu);
    std::printf("\town_alone=%.3f", own_alone);
    std::printf("\ttotal=%.3f\town_share=%.4f\town_lines_share=%.4f\treading/open=%.3f\tassembly/open=%.3f\tpeak_mib=%.1f",
                total, ratio(own_alone, total), ratio(own, total), ratio(reading, open), ratio(assembly, open),
                peak_so_far);
    if (peer.ran)
        std::printf("\tnode_open=%.3f\tnode_simulation=%.3f\tours/node_open=%.3f\tours/node_simulation=%.3f",
                    peer.open_seconds, peer.simulation_seconds, ratio(open, peer.open_seconds),
                    ratio(simulation, peer.simulation_seconds));
    if (rounds.rounds > 0)
        std::printf("\tbest_ours/node_open=%.3f\tbest_ours/node_simulation=%.3f", ratio(rounds.open, rounds.peer_open),
                    ratio(rounds.simulation, rounds.peer_simulation));
    std::printf("\n");
}

}  // namespace

// Exits with 1 for a bad command line and 2 when the network cannot be copied; otherwise with the
// status of the tool's own run, whatever became of the peer or the extra rounds.
int main(int count, char** arguments) {
    Options options;
    if (!parseOptions(count, arguments, options)) {
        std::cerr << usage;
        return 1;
    }
    std::string copy_name;
    if (!prepareInput(options, copy_name)) {
        std::cerr << "cannot copy " << options.network << " into " << options.work << "\n";
        return 2;
    }

    std::vector<std::string> command = {"wdnpart", copy_name};
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    std::vector<const char*> argv;
    // The pointers refer to the strings in `command`, which must not be changed or go out of scope
    // while `argv` is in use.
    for (const std::string& word : command) argv.push_back(word.c_str());
    // Held by pointer so that the tables can be released at a chosen moment, and on another
    // thread, further down.
    auto run = std::make_unique<wdn::Run>();
    wdn::parseCommandLine(static_cast<int>(argv.size()), argv.data(), run->parameters, run->names);
    wdn::StreamConsole console;

    // The run driver's phases, each line under the name the driver gives it.
    wdn::PhaseRecorder recorder;
    // Must come before the phases and on this thread: the watch remembers the caller as the main
    // thread and sorts the engine's calls into table lines or spans by it.
    wdn::watchEngine(recorder);
    wdn::skipHydraulics(!options.hydraulics);
    // Uses the same naming rule as the table, so the phases that are counted are the ones reported
    // as the tool's own.
    if (options.count_instructions)
        recorder.countInstructions([](const std::string& name) { return kindOf(name) == Kind::own; });
    // Each phase start moves the watch and the recorder together, so engine lines get the right
    // phase name in front.
    run->phase_started = [](const char* phase) { wdn::setEnginePhase(phase); };
    // Callgrind counts the instructions of whatever runs while a phase is instrumented, on
    // any thread: the counts need the phases one after another.
    if (options.count_instructions || options.one_thread) run->beside = std::launch::deferred;
    const wdn::RunStatus status = wdn::runPhases(*run, console);
    std::string failure;
    if (status.ended_early) {
        failure = "the run ended with exit status " + std::to_string(static_cast<int>(status.exit_status));
    } else if (status.failures != 0) {
        failure = std::to_string(status.failures) + " failures (missing section headers or files not written; the run went on)";
    }
    // As the tool's main: the run's tables are released while the engine closes its project;
    // "teardown" is what the release takes beyond that.
    const Sizes sizes{run->graph.vertices.size(), run->graph.edges.size()};
    wdn::setEnginePhase("toolkit shutdown");
    // The task holds `run` by reference and empties it, so nothing here may touch `run` from this
    // point on; the sizes were read before for that reason.
    auto released = wdn::startBeside(std::launch::async, [&run] { run.reset(); });
    wdn::shutdownToolkit();
    wdn::setEnginePhase("teardown");
    // Waits for whatever part of the release outlasted the engine's shutdown. The recorder is
    // stopped after it, so that this wait is what the "teardown" line shows.
    released.get();
    recorder.stop();
    std::cerr << std::endl;

    // Started after the recorder has stopped, so Node's run adds nothing to the table. After a run
    // that ended early there is nothing to compare with, and it is left out.
    const Peer peer = options.peer && !status.ended_early ? runPeer(copy_name) : Peer{};
    wdn::skipHydraulics(false);
    // The engine-alone rounds always simulate for real, so they are not run when hydraulics were
    // switched off on account of their length.
    const EngineRounds rounds =
        options.engine_repeat > 0 && options.hydraulics && !status.ended_early ? runEngineRounds(copy_name, options.engine_repeat) : EngineRounds{};
    printReport(options, copy_name, sizes, recorder, peer, rounds, failure);
    return static_cast<int>(status.exit_status);
}

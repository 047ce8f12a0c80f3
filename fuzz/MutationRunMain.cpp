// A plain driver for a libFuzzer target, for builds without clang's
// libFuzzer: every seed file is run, then a fixed number of inputs made from
// them by random edits (a fixed seed, so a failure repeats). It has no
// coverage feedback; it runs the target's checks on inputs near the seeds,
// with the cost counted in inputs rather than seconds.
//
//   <driver> [--runs N] [--seed S] SEED_FILE_OR_FOLDER...
//
// Exit code 0; an input that makes the target abort or crash is written to
// "mutation-crash-input" in the working folder before the process dies.
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#include <fcntl.h>
#include <unistd.h>

#include "posix/UniqueFd.h"

using namespace headset;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes* current = nullptr; // the input being run, for the crash handler

void writeCurrentInputAndDie(int signal) {
    if (current != nullptr) {
        // open, write and close only: all safe in a signal handler.
        const posix::UniqueFd fd(::open("mutation-crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (fd) {
            [[maybe_unused]] const auto written = ::write(fd.get(), current->data(), current->size());
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Texts that make documents interesting: extreme numbers, bus layouts,
// element names and an opening tag for deep nesting.
const char* const kTokens[] = {
    "4294967295",
    "-1",
    "0",
    "99999999999999999999",
    "1e308",
    "nan",
    "2147483648",
    "31",
    "32",
    "disabled",
    "L R",
    "<FILTER uid=\"7\">",
    "</FILTER>",
    "<CONNECTION srcFilter=\"1\" srcChannel=\"4096\" "
    "dstFilter=\"99\" dstChannel=\"0\"/>",
    "<PLUGIN name=\"x\" format=\"VST3\" file=\"../../x\"/>",
    "<STATE>!!!</STATE>",
    "<LAYOUT><INPUTS><BUS index=\"1000000\" layout=\"L R\"/></INPUTS></LAYOUT>",
    "<a>",
    "&amp;",
    "\xff\xfe",
    "<!DOCTYPE x>",
};

Bytes mutate(const std::vector<Bytes>& seeds, std::mt19937& random) {
    auto pick = [&random](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    Bytes input = seeds[pick(seeds.size())];
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(input.size() + 1);
        switch (random() % 7) {
            case 0: // flip a bit
                if (!input.empty())
                    input[pick(input.size())] ^= uint8_t(1u << (random() % 8));
                break;
            case 1: // a random byte
                input.insert(input.begin() + long(at), uint8_t(random()));
                break;
            case 2: { // cut a piece out
                const size_t length = pick(input.size() - at + 1);
                input.erase(input.begin() + long(at), input.begin() + long(at + length));
                break;
            }
            case 3: { // repeat a piece
                const size_t length = pick(std::min<size_t>(input.size() - at, 256) + 1);
                const Bytes piece(input.begin() + long(at), input.begin() + long(at + length));
                for (int times = 1 + int(random() % 40); times > 0; --times)
                    input.insert(input.begin() + long(at), piece.begin(), piece.end());
                break;
            }
            case 4: { // a token
                const std::string token = kTokens[pick(std::size(kTokens))];
                input.insert(input.begin() + long(at), token.begin(), token.end());
                break;
            }
            case 5: { // splice in part of another seed
                const auto& other = seeds[pick(seeds.size())];
                const size_t from = pick(other.size() + 1);
                const size_t length = pick(other.size() - from + 1);
                input.insert(input.begin() + long(at), other.begin() + long(from), other.begin() + long(from + length));
                break;
            }
            default: // cut the end off
                input.resize(at);
                break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    unsigned seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--runs" || argument == "--seed") && i + 1 < argc) {
            if (argument == "--runs")
                runs = std::stol(argv[++i]);
            else
                seed = unsigned(std::stoul(argv[++i]));
            continue;
        }
        const juce::File file(juce::String::fromUTF8(argv[i]));
        auto files = file.isDirectory() ? file.findChildFiles(juce::File::findFiles, true, "*")
                                        : juce::Array<juce::File>{file};
        for (const auto& f : files) {
            juce::MemoryBlock block;
            if (f.loadFileAsData(block))
                seeds.emplace_back(static_cast<const uint8_t*>(block.getData()),
                                   static_cast<const uint8_t*>(block.getData()) + block.getSize());
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] [--seed S] SEED_FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, writeCurrentInputAndDie);
    auto run = [](const Bytes& input) {
        current = &input;
        LLVMFuzzerTestOneInput(input.data(), input.size());
        current = nullptr;
    };
    for (const auto& s : seeds)
        run(s);
    std::mt19937 random(seed);
    for (long r = 0; r < runs; ++r)
        run(mutate(seeds, random));
    std::printf("%zu seeds and %ld edited inputs ran\n", seeds.size(), runs);
    return 0;
}

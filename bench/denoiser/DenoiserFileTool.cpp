// Runs the de-noiser over a file of raw 32-bit float mono samples at 48 kHz,
// in blocks of 512 as the application's audio device delivers them, and
// writes the output in the same format with the latency removed (aligned with
// the input). The quality tool runs an earlier build of this program to
// measure an earlier version of the de-noiser side by side with this one:
//
//   denoiser_file [--set INDEX=VALUE ...] INPUT OUTPUT
#include "SpeechDenoiser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    headset::denoiser::SpeechDenoiser denoiser;
    if (!denoiser.prepare(48000.0)) {
        std::fprintf(stderr, "cannot prepare the de-noiser\n");
        return 1;
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        int index = -1;
        float value = 0.0f;
        if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc && std::sscanf(argv[i + 1], "%d=%f", &index, &value) == 2) {
            if (!denoiser.parameters().set(index, value)) {
                std::fprintf(stderr, "bad parameter setting %s\n", argv[i + 1]);
                return 2;
            }
            ++i;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: %s [--set INDEX=VALUE ...] INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", files[0].c_str());
        return 1;
    }
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    const int latency = denoiser.latencySamples();
    std::vector<float> buffer(bytes / sizeof(float) + static_cast<size_t>(latency), 0.0f);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(bytes / sizeof(float) * sizeof(float)));
    for (size_t start = 0; start < buffer.size(); start += 512) {
        float* channel = buffer.data() + start;
        denoiser.process(&channel, 1, static_cast<int>(std::min<size_t>(512, buffer.size() - start)));
    }
    std::ofstream out(files[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer.data() + latency),
              static_cast<std::streamsize>((buffer.size() - static_cast<size_t>(latency)) * sizeof(float)));
    return out.good() ? 0 : 1;
}

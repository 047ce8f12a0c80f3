/*
 * Runs an outside program on one signal by way of files in a fresh temporary folder. The input is
 * padded with delay_ zeros and written as raw floats. The command is run with the input and output
 * paths, and the output is read back shifted by delay_ samples, cut to the input's length. The
 * folder is removed whether or not the run succeeded, and only then is a failure thrown.
 */
#include "ExternalSuppressorUnderTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace headset::denoiser::evaluation {

ExternalSuppressorUnderTest::ExternalSuppressorUnderTest(std::string label, std::string command, int delaySamples)
    : label_(std::move(label)), command_(std::move(command)), delay_(delaySamples) {
}

std::vector<float> ExternalSuppressorUnderTest::process(const std::vector<float>& input) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/denoiser-external-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    const std::filesystem::path folder(pattern);
    const auto in = folder / "in.f32";
    const auto out = folder / "out.f32";
    std::vector<float> padded(input);
    // The extra delay_ zeros let the program push the last delay_ input samples out before its
    // output ends.
    padded.resize(input.size() + static_cast<size_t>(delay_), 0.0f);
    {
        // The inner scope closes the file, so its data is on disk before the command reads it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(padded.data()), static_cast<std::streamsize>(padded.size() * sizeof(float)));
    }
    const int status = std::system((command_ + " '" + in.string() + "' '" + out.string() + "'").c_str());
    // Samples missing from a short output stay zero in the result.
    std::vector<float> result(input.size(), 0.0f);
    std::ifstream file(out, std::ios::binary | std::ios::ate);
    const bool ok = status == 0 && file.good();
    if (ok) {
        const auto bytes = static_cast<size_t>(file.tellg());
        std::vector<float> output(bytes / sizeof(float), 0.0f);
        file.seekg(0);
        file.read(reinterpret_cast<char*>(output.data()), static_cast<std::streamsize>(output.size() * sizeof(float)));
        // With delay_ 480 and an output of 10480 samples for a 10000-sample input, result[i] is
        // output[i + 480] for every i.
        for (size_t i = 0; i < result.size() && i + static_cast<size_t>(delay_) < output.size(); ++i)
            result[i] = output[i + static_cast<size_t>(delay_)];
    }
    // The removal's error is ignored so that a cleanup problem neither replaces the result nor
    // hides the command's failure.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ok)
        throw std::runtime_error("'" + command_ + "' failed");
    return result;
}

} // namespace headset::denoiser::evaluation

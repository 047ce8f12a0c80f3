// efx: effect files (".efx") on the command line.
//
//   efx [--key-file FILE] [--app-dir DIR] show FILE
//   efx [--key-file FILE] [--app-dir DIR] pack PLAIN.xml OUT.efx
//   efx [--key-file FILE] [--app-dir DIR] unpack FILE OUT.xml
//   efx [--key-file FILE] [--app-dir DIR] render FILE IN.wav OUT.wav
//   efx [--key-file FILE] [--app-dir DIR] measure IN.wav FILE...
//
// Options may come anywhere on the line (EfxCommandLine). The key is the deployment's ("setting/effect.key" in the application
// folder, which is the folder of efx unless --app-dir names another).
// render plays the effect as the application does, with the component
// plug-ins from the application folder's "comps" and the user's plug-ins
// from "vst" of the user's data folder (~/.local/share/vazez-app), or of
// the --app-dir folder. measure renders the recording through each effect
// and prints a table of what each does to the voice (VoiceMeasures).
#include "platform/DataFolder.h"
#include "EffectFileTool.h"
#include "EffectRenderer.h"
#include "EfxCommandLine.h"
#include "PcmWavFile.h"
#include "VoiceMeasures.h"

#include <cstdio>

using namespace headset;

namespace {

enum ExitCode { kOk = 0,
                kFailed = 1,
                kUsage = 2,
                kNoKey = 3 };

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: efx [--key-file FILE] [--app-dir DIR] COMMAND ARGS (options anywhere)\n"
                 "  show FILE                   print the effect's nodes, plug-ins and connections\n"
                 "  pack PLAIN.xml OUT.efx      encrypt a graph document into an effect file\n"
                 "  unpack FILE OUT.xml         decrypt an effect file into its graph document\n"
                 "  render FILE IN.wav OUT.wav  play the microphone recording IN through the effect\n"
                 "  measure IN.wav FILE...      play IN through each effect; print pitch, band levels,\n"
                 "                              crest factor and latency as a table\n"
                 "The key is DIR/setting/effect.key (DIR: --app-dir, else the folder of efx).\n"
                 "render loads plug-in files from DIR/vst with --app-dir, else from the user's\n"
                 "~/.local/share/vazez-app/vst, as the application does.\n"
                 "exit codes: 0 ok, 1 the operation failed, 2 usage, 3 no usable key\n");
}

int fail(const juce::String& message) {
    std::fprintf(stderr, "efx: %s\n", message.toRawUTF8());
    return kFailed;
}

juce::File argumentFile(const juce::String& argument) {
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument);
}

struct Rendered {
    juce::AudioBuffer<float> output;
    int latency = 0;
};

// The effect played on the microphone with the application's plug-ins;
// empty text on success.
juce::String renderEffect(const juce::File& appDir, const juce::File& pluginDataDir, const graph::GraphFileKey& key,
                          const juce::String& effect, const juce::AudioBuffer<float>& microphone, double rate,
                          Rendered& result) {
    components::ComponentPlugins components;
    components.loadComponentPlugins(appDir);
    if (components.get(components::ComponentSlot::voiceChanger) == nullptr)
        std::fprintf(stderr, "efx: no voice changer in %s: its nodes pass the voice unchanged\n",
                     appDir.getChildFile("comps").getFullPathName().toRawUTF8());
    efx::EffectRenderer renderer(pluginDataDir, key, components);
    const auto error = renderer.render(argumentFile(effect), microphone, rate, result.output, result.latency);
    components.shutdown();
    return error.isEmpty() ? juce::String() : effect + ": " + error;
}

int render(const juce::File& appDir, const juce::File& pluginDataDir, const graph::GraphFileKey& key,
           const juce::StringArray& args) {
    juce::AudioBuffer<float> microphone;
    double rate = 0;
    int bits = 16;
    auto error = efx::PcmWavFile::readFirstChannel(argumentFile(args[1]), microphone, rate, bits);
    if (error.isNotEmpty())
        return fail(error);
    Rendered rendered;
    error = renderEffect(appDir, pluginDataDir, key, args[0], microphone, rate, rendered);
    if (error.isEmpty())
        error = efx::PcmWavFile::write(argumentFile(args[2]), rendered.output, rate, bits);
    if (error.isNotEmpty())
        return fail(error);
    std::printf("rendered %d samples at %g Hz, graph latency %d samples\n", rendered.output.getNumSamples(), rate,
                rendered.latency);
    return kOk;
}

// "变声/电话效果" for effect/变声/电话效果.efx: the folder the effect list shows, and the name.
std::string effectName(const juce::String& argument) {
    const auto file = argumentFile(argument);
    const auto folder = file.getParentDirectory().getFileName();
    return (folder == "effect" ? juce::String() : folder + "/").toStdString() + file.getFileNameWithoutExtension().toStdString();
}

int measure(const juce::File& appDir, const juce::File& pluginDataDir, const graph::GraphFileKey& key,
            const juce::StringArray& args) {
    juce::AudioBuffer<float> microphone;
    double rate = 0;
    int bits = 16;
    const auto error = efx::PcmWavFile::readFirstChannel(argumentFile(args[0]), microphone, rate, bits);
    if (error.isNotEmpty())
        return fail(error);
    const auto* in = microphone.getReadPointer(0);
    const auto input = efx::measureVoice({in, in + microphone.getNumSamples()}, rate);
    std::fputs(efx::tableHeader().c_str(), stdout);
    std::fputs(efx::tableRow("(input)", 0, rate, input, input).c_str(), stdout);
    int failures = 0;
    for (int i = 1; i < args.size(); ++i) {
        Rendered rendered;
        const auto renderError = renderEffect(appDir, pluginDataDir, key, args[i], microphone, rate, rendered);
        if (renderError.isNotEmpty()) {
            std::fprintf(stderr, "efx: %s\n", renderError.toRawUTF8());
            ++failures;
            continue;
        }
        const auto* out = rendered.output.getReadPointer(0);
        const auto output = efx::measureVoice({out, out + rendered.output.getNumSamples()}, rate);
        std::fputs(efx::tableRow(effectName(args[i]), rendered.latency, rate, input, output).c_str(), stdout);
    }
    return failures == 0 ? kOk : kFailed;
}

} // namespace

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add(juce::String::fromUTF8(argv[i]));

    const auto line = efx::EfxCommandLine::parse(words);
    if (line.error.isNotEmpty()) {
        std::fprintf(stderr, "efx: %s\n", line.error.toRawUTF8());
        usage(stderr);
        return kUsage;
    }
    if (line.help) {
        usage(stdout);
        return kOk;
    }
    if (line.command.isEmpty()) {
        usage(stderr);
        return kUsage;
    }
    juce::File appDir = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    // Plug-in files come from the user's "vst", where the application finds
    // them; with --app-dir, from that folder's.
    juce::File pluginDataDir(juce::String::fromUTF8(platform::DataFolder::forThisProgram().perUser().c_str()));
    if (line.appDir.isNotEmpty())
        pluginDataDir = appDir = argumentFile(line.appDir);
    const juce::File keyFile = line.keyFile.isEmpty() ? juce::File() : argumentFile(line.keyFile);
    const auto& command = line.command;
    const auto& args = line.arguments;
    const bool known = command == "show" || command == "pack" || command == "unpack" || command == "render" || command == "measure";
    const int needed = command == "show" ? 1 : command == "render" ? 3
                                           : command == "measure"  ? -2
                                                                   : 2;
    if (!known || (needed >= 0 ? args.size() != needed : args.size() < -needed)) {
        std::fprintf(stderr, known ? "efx: %s: wrong number of arguments\n" : "efx: unknown command %s\n",
                     command.toRawUTF8());
        usage(stderr);
        return kUsage;
    }

    const auto key = graph::GraphFileKey::fromFile(keyFile == juce::File() ? graph::GraphFileKey::locationIn(appDir)
                                                                           : keyFile);
    if (!key.isValid()) {
        std::fprintf(stderr, "efx: %s\n", key.error().toRawUTF8());
        return kNoKey;
    }
    efx::EffectFileTool tool(key);
    if (command == "show") {
        juce::String error;
        const auto text = tool.describe(argumentFile(args[0]), error);
        if (error.isNotEmpty())
            return fail(error);
        std::fputs(text.toRawUTF8(), stdout);
        return kOk;
    }
    if (command == "pack" || command == "unpack") {
        const auto error = command == "pack" ? tool.pack(argumentFile(args[0]), argumentFile(args[1]))
                                             : tool.unpack(argumentFile(args[0]), argumentFile(args[1]));
        return error.isEmpty() ? kOk : fail(error);
    }
    if (command == "measure")
        return measure(appDir, pluginDataDir, key, args);
    return render(appDir, pluginDataDir, key, args);
}

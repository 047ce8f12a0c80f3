// efx: effect files (".efx") on the command line.
//
//   efx [--key-file FILE] [--app-dir DIR] show FILE
//   efx [--key-file FILE] [--app-dir DIR] pack PLAIN.xml OUT.efx
//   efx [--key-file FILE] [--app-dir DIR] unpack FILE OUT.xml
//   efx [--key-file FILE] [--app-dir DIR] render FILE IN.wav OUT.wav
//
// The key is the deployment's ("setting/effect.key" in the application
// folder, which is the folder of efx unless --app-dir names another).
// render plays the effect as the application does, with the component
// plug-ins from the application folder's "comps" and the user's plug-ins
// from "vst" of the user's data folder (~/.local/share/vazez-app), or of
// the --app-dir folder.
#include "platform/DataFolder.h"
#include "EffectFileTool.h"
#include "EffectRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kNoKey = 3 };

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: efx [--key-file FILE] [--app-dir DIR] COMMAND ARGS\n"
                 "  show FILE                   print the effect's nodes, plug-ins and connections\n"
                 "  pack PLAIN.xml OUT.efx      encrypt a graph document into an effect file\n"
                 "  unpack FILE OUT.xml         decrypt an effect file into its graph document\n"
                 "  render FILE IN.wav OUT.wav  play the microphone recording IN through the effect\n"
                 "The key is DIR/setting/effect.key (DIR: --app-dir, else the folder of efx).\n"
                 "render loads plug-in files from DIR/vst with --app-dir, else from the user's\n"
                 "~/.local/share/vazez-app/vst, as the application does.\n"
                 "exit codes: 0 ok, 1 the operation failed, 2 usage, 3 no usable key\n");
}

int fail(const juce::String& message)
{
    std::fprintf(stderr, "efx: %s\n", message.toRawUTF8());
    return kFailed;
}

juce::File argumentFile(const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument);
}

bool readMicrophone(const juce::File& file, juce::AudioBuffer<float>& microphone, double& rate, int& bits,
                    juce::String& error)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        file.existsAsFile() ? wav.createReaderFor(file.createInputStream().release(), true) : nullptr);
    if (reader == nullptr) {
        error = file.getFullPathName() + ": not a readable WAV file";
        return false;
    }
    if (reader->lengthInSamples > juce::int64(reader->sampleRate) * 3600 || reader->lengthInSamples <= 0) {
        error = file.getFullPathName() + ": empty, or longer than an hour";
        return false;
    }
    microphone.setSize(1, int(reader->lengthInSamples));
    reader->read(&microphone, 0, int(reader->lengthInSamples), 0, true, false);   // first channel: the microphone
    rate = reader->sampleRate;
    bits = int(reader->bitsPerSample);
    return true;
}

int render(const juce::File& appDir, const juce::File& pluginDataDir, const graph::GraphFileKey& key,
           const juce::StringArray& args)
{
    juce::AudioBuffer<float> microphone;
    double rate = 0;
    int bits = 16;
    juce::String error;
    if (!readMicrophone(argumentFile(args[1]), microphone, rate, bits, error))
        return fail(error);

    components::ComponentPlugins components;
    components.loadComponentPlugins(appDir);
    efx::EffectRenderer renderer(pluginDataDir, key, components);
    juce::AudioBuffer<float> output;
    int latency = 0;
    error = renderer.render(argumentFile(args[0]), microphone, rate, output, latency);
    components.shutdown();
    if (error.isNotEmpty())
        return fail(args[0] + ": " + error);

    const auto target = argumentFile(args[2]);
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            temporary.getFile().createOutputStream().release(), rate, 2, juce::jlimit(16, 32, bits), {}, 0));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(output, 0, output.getNumSamples()))
            return fail(target.getFullPathName() + ": cannot write");
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return fail(target.getFullPathName() + ": cannot replace the file");
    std::printf("rendered %d samples at %g Hz, graph latency %d samples\n", output.getNumSamples(), rate, latency);
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::File appDir = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    // Plug-in files come from the user's "vst", where the application finds
    // them; with --app-dir, from that folder's.
    juce::File pluginDataDir(juce::String::fromUTF8(platform::DataFolder::forThisProgram().perUser().c_str()));
    juce::File keyFile;
    while (args.size() >= 2 && args[0].startsWith("--")) {
        if (args[0] == "--key-file")
            keyFile = argumentFile(args[1]);
        else if (args[0] == "--app-dir")
            pluginDataDir = appDir = argumentFile(args[1]);
        else
            break;
        args.removeRange(0, 2);
    }
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h") {
        usage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kUsage : kOk;
    }
    const auto command = args[0];
    args.remove(0);
    const int needed = command == "show" ? 1 : command == "render" ? 3 : (command == "pack" || command == "unpack") ? 2 : -1;
    if (needed < 0 || args.size() != needed) {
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
    return render(appDir, pluginDataDir, key, args);
}

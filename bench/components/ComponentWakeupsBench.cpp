// Counts how often each thread of this process wakes while the six component
// instances sit loaded and prepared and nothing changes: the message thread
// runs its loop for a while and every thread's context switches (from
// /proc/self/task) are counted before and after. The threads the plug-in
// binaries start carry this program's name.
//
//   component_wakeups_bench [ours|framework] [seconds] [comps parent folder]
//
// "ours" loads them through Vst3ComponentLoader (the application's loader),
// "framework" through the framework's VST3 hosting, as the loader did
// before. Prints one line per thread that woke: name, wake-ups, per second.
#include "components/ComponentPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace headset;
using components::ComponentPlugins;

namespace {

struct ThreadCount {
    juce::String name;
    long switches = 0;
};

// Voluntary and involuntary context switches of every thread, by thread id.
std::map<juce::String, ThreadCount> countSwitches() {
    std::map<juce::String, ThreadCount> counts;
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories)) {
        const auto task = entry.getFile();
        ThreadCount count;
        count.name = task.getChildFile("comm").loadFileAsString().trim();
        juce::StringArray lines;
        lines.addLines(task.getChildFile("status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                count.switches += line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
        counts[task.getFileName()] = count;
    }
    return counts;
}

ComponentPlugins::Factory frameworkFactory() {
    auto format = std::make_shared<juce::VST3PluginFormat>();
    return [format](components::ComponentSlot, const juce::PluginDescription& description, double rate,
                    int block) -> std::unique_ptr<juce::AudioPluginInstance> {
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, description.fileOrIdentifier);
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        return format->createInstanceFromDescription(*found[0], rate, block, error);
    };
}

} // namespace

int main(int argc, char** argv) {
    const juce::String hosting = argc > 1 ? argv[1] : "ours";
    const double seconds = argc > 2 ? juce::String(argv[2]).getDoubleValue() : 5.0;
    const juce::File folder(argc > 3 ? juce::String(argv[3]) : juce::String(BUILT_DIR));

    juce::ScopedJuceInitialiser_GUI juce;
    auto plugins = hosting == "framework" ? std::make_unique<ComponentPlugins>(frameworkFactory())
                                          : std::make_unique<ComponentPlugins>();
    plugins->loadComponentPlugins(folder);
    int loaded = 0;
    for (auto slot : components::kAllComponentSlots)
        loaded += plugins->get(slot) != nullptr ? 1 : 0;
    // Settle: what loading and preparing posted is handled first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);

    // The real message loop, which waits for events (a timed dispatch loop
    // would wake every millisecond itself); a helper thread ends it, waking
    // once.
    const auto before = countSwitches();
    std::thread stopper([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stopper.join();
    const auto after = countSwitches();

    std::printf("hosting %s, %d instances, %.1f s idle\n", hosting.toRawUTF8(), loaded, seconds);
    long total = 0;
    for (const auto& [id, count] : after) {
        const auto earlier = before.find(id);
        const long woke = count.switches - (earlier != before.end() ? earlier->second.switches : 0);
        if (woke <= 0)
            continue;
        total += woke;
        std::printf("  %-16s %8ld  %8.1f /s\n", count.name.toRawUTF8(), woke, woke / seconds);
    }
    std::printf("  %-16s %8ld  %8.1f /s\n", "all threads", total, total / seconds);
    plugins->shutdown();
    return loaded == 6 ? 0 : 1;
}

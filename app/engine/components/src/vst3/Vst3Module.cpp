/*
 * Loads a Linux VST3 bundle. It finds the shared object for this machine's architecture inside the
 * bundle, checks it, and opens it with dlopen. It then calls ModuleEntry, takes the plug-in
 * factory, and keeps the first class in the audio effect category. Each failure returns null with
 * a reason in error. Once the handle is open the shared_ptr owns it, so an early return runs the
 * destructor. The destructor drops the factory, calls ModuleExit only if ModuleEntry succeeded,
 * and closes the handle.
 */
#include "Vst3Module.h"

#include "SharedObjectCheck.h"

#include <dlfcn.h>

#include <cstring>

namespace headset::components {

namespace {

// The three functions a Linux VST3 shared object exports.
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

// The folder under Contents is chosen at compile time; any target not listed falls to i386-linux.
const char* architectureFolder() {
#if defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#elif defined(__arm__)
    return "armv7l-linux";
#else
    return "i386-linux";
#endif
}

} // namespace

juce::File Vst3Module::sharedObjectOf(const juce::File& bundle) {
    // For example, Foo.vst3 on x86-64 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile("Contents")
        .getChildFile(architectureFolder())
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

Vst3Module::Vst3Module(void* h) : handle(h) {}

std::shared_ptr<Vst3Module> Vst3Module::open(const juce::File& bundle, juce::String& error) {
    const auto object = sharedObjectOf(bundle);
    if (!object.existsAsFile()) {
        error = "no shared object " + object.getFullPathName();
        return nullptr;
    }
    if (auto problem = SharedObjectCheck::problemWith(object); problem.isNotEmpty()) {
        error = problem;
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at once, so a missing one fails here rather than mid-call.
    // RTLD_LOCAL keeps the plug-in's symbols from serving other libraries.
    void* handle = dlopen(object.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot open " + object.getFullPathName() + ": " + (reason != nullptr ? reason : "unknown");
        return nullptr;
    }
    // From here on the destructor closes what was opened.
    std::shared_ptr<Vst3Module> module(new Vst3Module(handle));

    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr) {
        error = object.getFileName() + " exports no VST3 module entry or factory";
        return nullptr;
    }
    // ModuleEntry receives the dlopen handle. On refusal entered stays false, so the destructor
    // skips ModuleExit.
    if (!entry(handle)) {
        error = object.getFileName() + " refused its module entry";
        return nullptr;
    }
    module->entered = true;

    // The factory comes with one reference for the caller.
    module->pluginFactory = Steinberg::owned(getFactory());
    if (module->pluginFactory == nullptr) {
        error = object.getFileName() + " gave no class factory";
        return nullptr;
    }
    Steinberg::PFactoryInfo factoryInfo{};
    if (module->pluginFactory->getFactoryInfo(&factoryInfo) == Steinberg::kResultOk)
        module->vendorName = juce::String(factoryInfo.vendor);

    const auto classes = module->pluginFactory->countClasses();
    for (Steinberg::int32 i = 0; i < classes; ++i) {
        Steinberg::PClassInfo info{};
        // strncmp is bounded by the category field's size, so it stops even if the field lacks a
        // terminator. The first match returns at once and later classes are not examined.
        if (module->pluginFactory->getClassInfo(i, &info) == Steinberg::kResultOk && std::strncmp(info.category, kVstAudioEffectClass, sizeof(info.category)) == 0) {
            module->effectClass = info;
            return module;
        }
    }
    error = object.getFileName() + " holds no audio effect class";
    return nullptr;
}

Vst3Module::~Vst3Module() {
    // The factory is released first, while its library is still loaded and before ModuleExit runs,
    // because its code lives in that library.
    pluginFactory = nullptr;
    if (entered)
        if (auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit")))
            exit();
    dlclose(handle);
}

} // namespace headset::components

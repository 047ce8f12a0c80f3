/*
 * Answers the plug-in's calls to its host. It reports a fixed name and creates no objects. Edits
 * and restart requests go to the listener attached at the moment of the call, or are dropped when
 * none is attached. The object deletes itself on its last release.
 */
#include "Vst3HostContext.h"

namespace headset::components {

Steinberg::tresult PLUGIN_API Vst3HostContext::getName(Steinberg::Vst::String128 name) {
    static constexpr char kName[] = "headset";
    size_t i = 0;
    // Copies one char per UTF-16 unit and stops by index 127, leaving room for the terminator.
    for (; kName[i] != '\0' && i + 1 < 128; ++i)
        name[i] = static_cast<Steinberg::Vst::TChar>(kName[i]);
    name[i] = 0;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3HostContext::createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) {
    // No host-made messages or attribute lists: the components and their
    // controllers live in one binary and find each other directly.
    *obj = nullptr;
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3HostContext::performEdit(Steinberg::Vst::ParamID id,
                                                           Steinberg::Vst::ParamValue valueNormalized) {
    // The listener is read once, so the null check and the call use the same pointer even if
    // detach runs meanwhile.
    if (auto* l = listener.load())
        l->controllerEdited(id, valueNormalized);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3HostContext::restartComponent(Steinberg::int32 flags) {
    if (auto* l = listener.load())
        l->restartRequested(flags);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3HostContext::queryInterface(const Steinberg::TUID iid, void** obj) {
    // FUnknown is answered through the IHostApplication base because the class inherits FUnknown
    // along two paths and the cast must pick one.
    QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IHostApplication)
    QUERY_INTERFACE(iid, obj, Steinberg::Vst::IHostApplication::iid, Steinberg::Vst::IHostApplication)
    QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler::iid, Steinberg::Vst::IComponentHandler)
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API Vst3HostContext::release() {
    // The atomic decrement yields the new count, so only one releasing caller sees zero and
    // deletes.
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

} // namespace headset::components

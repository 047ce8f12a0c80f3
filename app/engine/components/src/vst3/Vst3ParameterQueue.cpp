/*
 * Stores the points of one parameter for one block in a fixed array, for the plug-in to read or
 * fill during a process call. `count` bounds every read. `addPoint` appends points in order of
 * offset until `kCapacity` is reached.
 */
#include "Vst3ParameterQueue.h"

namespace headset::components {

Steinberg::tresult PLUGIN_API Vst3ParameterQueue::getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                           Steinberg::Vst::ParamValue& value) {
    // Indices at or beyond `count` are refused, even though the array holds older points there.
    if (index < 0 || index >= count)
        return Steinberg::kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return Steinberg::kResultOk;
}

// Example: with points at offsets 0 and 64, `addPoint(64, v)` overwrites point 1 and returns index
// 1. `addPoint(128, v)` then appends at index 2.
Steinberg::tresult PLUGIN_API Vst3ParameterQueue::addPoint(Steinberg::int32 sampleOffset,
                                                           Steinberg::Vst::ParamValue value, Steinberg::int32& index) {
    // Points come in order of their offsets; a second one at the same offset
    // replaces the first.
    if (count > 0 && points[static_cast<size_t>(count - 1)].offset == sampleOffset) {
        points[static_cast<size_t>(count - 1)].value = value;
        index = count - 1;
        return Steinberg::kResultOk;
    }
    // A full queue refuses a new offset and leaves `index` unchanged, but it still accepts a
    // replacement at the last offset.
    if (count == kCapacity)
        return Steinberg::kResultFalse;
    points[static_cast<size_t>(count)] = {sampleOffset, value};
    index = count++;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ParameterQueue::queryInterface(const Steinberg::TUID iid, void** obj) {
    // Hands out this object for both the base interface id and the queue id; any other id gets
    // null.
    QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IParamValueQueue)
    QUERY_INTERFACE(iid, obj, Steinberg::Vst::IParamValueQueue::iid, Steinberg::Vst::IParamValueQueue)
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace headset::components

/*
 * Holds the parameter changes handed to a plug-in for one block, in a vector of queues sized once.
 * Queues in use are always the first `used` entries. `find` returns the queue already given to a
 * parameter, or takes the next unused one, so the host's `setBlockValue` and the plug-in's
 * `addParameterData` share one slot per parameter. `clear` only rewinds `used`, and a queue is
 * reset when it is taken again.
 */
#include "Vst3ParameterChanges.h"

namespace headset::components {

// Searches only the queues in use, so an id added twice in a block gets the same queue and the
// same index.
Vst3ParameterQueue* Vst3ParameterChanges::find(Steinberg::Vst::ParamID id, Steinberg::int32& index) {
    for (size_t i = 0; i < used; ++i)
        if (queues[i].getParameterId() == id) {
            index = static_cast<Steinberg::int32>(i);
            return &queues[i];
        }
    // With every queue taken, returns null and leaves `index` as the caller passed it.
    if (used == queues.size())
        return nullptr;
    index = static_cast<Steinberg::int32>(used);
    auto& queue = queues[used++];
    // Drops the points an earlier block left in this reused queue.
    queue.reset(id);
    return &queue;
}

void Vst3ParameterChanges::setBlockValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) {
    Steinberg::int32 index = 0;
    if (auto* queue = find(id, index))
        queue->setBlockValue(value);
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData(Steinberg::int32 index) {
    // Queues past `used` still hold stale data, so they are refused even if they are within the
    // vector's size.
    if (index < 0 || static_cast<size_t>(index) >= used)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData(const Steinberg::Vst::ParamID& id,
                                                                                    Steinberg::int32& index) {
    return find(id, index);
}

Steinberg::tresult PLUGIN_API Vst3ParameterChanges::queryInterface(const Steinberg::TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IParameterChanges)
    QUERY_INTERFACE(iid, obj, Steinberg::Vst::IParameterChanges::iid, Steinberg::Vst::IParameterChanges)
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace headset::components

#pragma once

#include "Vst3ParameterQueue.h"

#include <vector>

namespace headset::components {

// The parameter changes of one block, in and out of a process call: one
// queue per parameter at most, all made when the instance is set up, so the
// audio thread only resets and fills them. Not reference counted, like its
// queues.
class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit Vst3ParameterChanges(size_t capacity) : queues(capacity) {}
    virtual ~Vst3ParameterChanges() = default;

    void clear() { used = 0; }
    // The parameter's value for the whole coming block. Skipped when every
    // queue is taken (more distinct parameters than the instance has).
    void setBlockValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(used); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Vst3ParameterQueue* find(Steinberg::Vst::ParamID id, Steinberg::int32& index);

    std::vector<Vst3ParameterQueue> queues; // sized once
    size_t used = 0;
};

} // namespace headset::components

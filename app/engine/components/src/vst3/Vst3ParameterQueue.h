#pragma once

#include "Vst3Sdk.h"

#include <array>

namespace headset::components {

// The changes of one parameter within one block: up to kCapacity points
// (sample offset, normalised value) in a fixed array, so that filling and
// reading it never allocates. Owned by a Vst3ParameterChanges and handed to
// the plug-in only for the length of a process call, so it is not reference
// counted (addRef and release keep it alive for ever).
class Vst3ParameterQueue : public Steinberg::Vst::IParamValueQueue {
public:
    static constexpr int kCapacity = 16;

    virtual ~Vst3ParameterQueue() = default;

    void reset(Steinberg::Vst::ParamID id) {
        parameter = id;
        count = 0;
    }
    // The value for the whole block: a single point at offset 0.
    void setBlockValue(Steinberg::Vst::ParamValue value) {
        points[0] = {0, value};
        count = 1;
    }
    // The value the parameter has at the end of the block, or `fallback`.
    Steinberg::Vst::ParamValue lastValue(Steinberg::Vst::ParamValue fallback) const {
        return count > 0 ? points[static_cast<size_t>(count - 1)].value : fallback;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameter; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID parameter = 0;
    Steinberg::int32 count = 0;
    std::array<Point, kCapacity> points{};
};

} // namespace headset::components

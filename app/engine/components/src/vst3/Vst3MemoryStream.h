#pragma once

#include "Vst3Sdk.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace headset::components {

// A byte stream in memory that component and controller state is written to
// and read from. Reference counted like every VST3 object: make it with
// Steinberg::owned(new Vst3MemoryStream(...)). Message thread only.
class Vst3MemoryStream : public Steinberg::IBStream {
public:
    Vst3MemoryStream() = default;
    // A stream to read: a copy of `bytes`, positioned at its start.
    explicit Vst3MemoryStream(const juce::MemoryBlock& bytes) : data(bytes) {}
    virtual ~Vst3MemoryStream() = default;

    const juce::MemoryBlock& bytes() const { return data; }
    void rewind() { position = 0; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    juce::MemoryBlock data; // size() is the stream's length
    Steinberg::int64 position = 0;
    std::atomic<Steinberg::uint32> references{1};
};

} // namespace headset::components

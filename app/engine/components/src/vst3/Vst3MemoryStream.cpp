/*
 * Implements IBStream over a juce::MemoryBlock with a single position shared by reads and writes.
 * Reads copy what lies between the position and the end and report the count. Writes grow the
 * block as needed. A seek may move past the end: later reads there find nothing, and a later write
 * grows the block with zeros up to the position. The last release deletes the stream.
 */
#include "Vst3MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace headset::components {

Steinberg::tresult PLUGIN_API Vst3MemoryStream::read(void* buffer, Steinberg::int32 numBytes,
                                                     Steinberg::int32* numBytesRead) {
    // Negative counts are refused, as is a missing buffer for a nonzero count. A zero-byte call
    // with a null buffer still succeeds.
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return Steinberg::kInvalidArgument;
    const auto length = static_cast<Steinberg::int64>(data.getSize());
    // After a seek past the end the position exceeds the length, so available clamps to 0 and the
    // read succeeds with 0 bytes.
    const auto available = std::max<Steinberg::int64>(0, length - position);
    // Never more than numBytes, so the int32 cast holds. For example, 100 requested with 30 left
    // copies 30.
    const auto count = static_cast<Steinberg::int32>(std::min<Steinberg::int64>(numBytes, available));
    if (count > 0)
        std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, static_cast<size_t>(count));
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = count;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3MemoryStream::write(void* buffer, Steinberg::int32 numBytes,
                                                      Steinberg::int32* numBytesWritten) {
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return Steinberg::kInvalidArgument;
    // For example, position 10 and 4 bytes give an end of 14. A 12-byte block grows to 14 and its
    // last 2 old bytes are overwritten.
    const auto end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
    if (end > data.getSize())
        data.setSize(end, true); // a gap left by a seek past the end reads as zeros
    if (numBytes > 0)
        data.copyFrom(buffer, static_cast<size_t>(position), static_cast<size_t>(numBytes));
    position = static_cast<Steinberg::int64>(end);
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3MemoryStream::seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                                     Steinberg::int64* result) {
    Steinberg::int64 base = 0;
    switch (mode) {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = position; break;
        case kIBSeekEnd: base = static_cast<Steinberg::int64>(data.getSize()); break;
        default: return Steinberg::kInvalidArgument;
    }
    // A target before the start is refused and leaves the position unchanged; a target beyond the
    // end is allowed.
    if (base + pos < 0)
        return Steinberg::kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3MemoryStream::tell(Steinberg::int64* pos) {
    if (pos == nullptr)
        return Steinberg::kInvalidArgument;
    *pos = position;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3MemoryStream::queryInterface(const Steinberg::TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::IBStream)
    QUERY_INTERFACE(iid, obj, Steinberg::IBStream::iid, Steinberg::IBStream)
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API Vst3MemoryStream::release() {
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

} // namespace headset::components

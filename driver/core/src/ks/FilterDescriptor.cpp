/*
 * Builds the constant descriptors the driver exposes: one control filter with only the audio
 * category, and one main filter for each rate in kMainFilterRates. Every main filter shares the
 * same nodes and connections; only its stream ranges, pins and filter record are stamped out per
 * rate by MainFilterTables. mainFilters collects pointers to those instantiations at compile time,
 * and mainFilterDescriptor scans them by rate.
 */
#include "core/ks/FilterDescriptor.h"

#include <utility>

namespace headset::driver::ks {

namespace {

// The main filter keeps one reference string and one display name at every
// rate: its interface path then stays the same across a rate change, so
// Windows sees the same playback and recording endpoints come back.
constexpr std::string_view kMainReferenceString = "headset";
constexpr std::string_view kMainDisplayName = "Headset";
constexpr std::string_view kControlDisplayName = "Headset Control";

// The control filter lists only the audio category, while each main filter also lists render and
// capture, so it is registered under three categories.
constexpr Guid kControlCategories[] = {kCategoryAudio};
constexpr Guid kMainCategories[] = {kCategoryAudio, kCategoryRender, kCategoryCapture};

constexpr AudioDataRange kBridgeRanges[] = {analogRange()};

// Only the node types are given; the third field is left empty for all four nodes.
constexpr NodeDescriptor kMainNodes[] = {
    {kDacNode, kNodeTypeDac, Guid{}},
    {kAdcNode, kNodeTypeAdc, Guid{}},
    {kSpeakerVolumeNode, kNodeTypeVolume, Guid{}},
    {kMicrophoneVolumeNode, kNodeTypeVolume, Guid{}},
};

// Two chains: render pin → speaker volume → DAC → speaker bridge pin, and microphone bridge pin →
// microphone volume → ADC → capture pin. kFilterPins in a node slot means the pin number is one of
// the filter's own pins.
constexpr TopologyConnection kMainConnections[] = {
    {kFilterPins, kRenderPin, kSpeakerVolumeNode, kNodeInput},
    {kSpeakerVolumeNode, kNodeOutput, kDacNode, kNodeInput},
    {kDacNode, kNodeOutput, kFilterPins, kSpeakerBridgePin},
    {kFilterPins, kMicrophoneBridgePin, kMicrophoneVolumeNode, kNodeInput},
    {kMicrophoneVolumeNode, kNodeOutput, kAdcNode, kNodeInput},
    {kAdcNode, kNodeOutput, kFilterPins, kCapturePin},
};

// Everything of a main filter that depends on its rate.
template <int32_t Rate>
struct MainFilterTables {
    // Both streaming pins use these two ranges, which differ only in format specifier. Because
    // Rate is a template parameter, every rate gets its own static arrays.
    static constexpr AudioDataRange streamRanges[] = {
        pcmRange(kFormatSpecifierWaveFormatEx, kStreamChannels, kStreamBitsPerSample, Rate),
        pcmRange(kFormatSpecifierDSound, kStreamChannels, kStreamBitsPerSample, Rate),
    };
    // The render pin takes data in as a sink and the capture pin sends it out. The bridge pins
    // carry the speaker and microphone node types as their category, with no flags.
    static constexpr PinDescriptor pins[] = {
        {kRenderPin, PinRole::RenderStream, DataFlow::In, Communication::Sink, 1, streamRanges, kCategoryAudio,
         kStreamingPinFlags, Guid{}},
        {kSpeakerBridgePin, PinRole::SpeakerBridge, DataFlow::Out, Communication::Bridge, 0, kBridgeRanges,
         kNodeTypeSpeaker, 0, Guid{}},
        {kCapturePin, PinRole::CaptureStream, DataFlow::Out, Communication::Both, 1, streamRanges, kCategoryAudio,
         kStreamingPinFlags, Guid{}},
        {kMicrophoneBridgePin, PinRole::MicrophoneBridge, DataFlow::In, Communication::None, 0, kBridgeRanges,
         kNodeTypeMicrophone, 0, Guid{}},
    };
    static constexpr FilterDescriptor filter{kMainReferenceString, kMainDisplayName, kNameFilter, Rate,
                                             kMainCategories, pins, kMainNodes, kMainConnections};
};

// Expands to one MainFilterTables instantiation per entry of kMainFilterRates, in the same order.
// For example, three rates give an array of three filter pointers, the first for
// kMainFilterRates[0].
template <size_t... I>
constexpr std::array<const FilterDescriptor*, sizeof...(I)> mainFilters(std::index_sequence<I...>) {
    return {&MainFilterTables<kMainFilterRates[I]>::filter...};
}

constexpr auto kMainFilters = mainFilters(std::make_index_sequence<kMainFilterRates.size()>{});

// Rate 0 and empty pin, node and connection lists: the control filter has no streaming topology.
constexpr FilterDescriptor kControlFilter{kControlReferenceString, kControlDisplayName, kNameFilter, 0, kControlCategories, {}, {}, {}};

} // namespace

const FilterDescriptor& controlFilterDescriptor() { return kControlFilter; }

// Linear scan in kMainFilterRates order. A rate with no entry there yields nullptr, which callers
// must handle.
const FilterDescriptor* mainFilterDescriptor(int32_t rate) {
    for (const FilterDescriptor* f : kMainFilters)
        if (f->rate == rate) return f;
    return nullptr;
}

} // namespace headset::driver::ks

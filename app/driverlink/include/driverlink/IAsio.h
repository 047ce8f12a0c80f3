#pragma once
// The ASIO driver interface and its host callbacks, declared in the slot
// order drivers and hosts agree on. Integer fields are 32 bits wide, as the
// interface's "long" is on the system it comes from.
#include <cstdint>

#include "driverlink/ComBasics.h"

namespace headset::driverlink {

using AsioLong = int32_t;
using ASIOBool = AsioLong;
using ASIOError = AsioLong;
using ASIOSampleRate = double;
using ASIOSampleType = AsioLong;

constexpr ASIOBool ASIOFalse = 0;
constexpr ASIOBool ASIOTrue = 1;

// Results.
constexpr ASIOError ASE_OK = 0;
constexpr ASIOError ASE_SUCCESS = 0x3F4847A0; // answer of a supported future() selector
constexpr ASIOError ASE_NotPresent = -1000;
constexpr ASIOError ASE_HWMalfunction = -999;
constexpr ASIOError ASE_InvalidParameter = -998;
constexpr ASIOError ASE_InvalidMode = -997;
constexpr ASIOError ASE_SPNotAdvancing = -996;
constexpr ASIOError ASE_NoClock = -995;
constexpr ASIOError ASE_NoMemory = -994;

// Sample formats.
constexpr ASIOSampleType ASIOSTInt16LSB = 16;
constexpr ASIOSampleType ASIOSTInt24LSB = 17;
constexpr ASIOSampleType ASIOSTInt32LSB = 18;

// future() selectors.
constexpr AsioLong kAsioEnableTimeCodeRead = 1;
constexpr AsioLong kAsioDisableTimeCodeRead = 2;
constexpr AsioLong kAsioSetInputMonitor = 3;
constexpr AsioLong kAsioTransport = 4;
constexpr AsioLong kAsioSetInputGain = 5;
constexpr AsioLong kAsioGetInputMeter = 6;
constexpr AsioLong kAsioSetOutputGain = 7;
constexpr AsioLong kAsioGetOutputMeter = 8;
constexpr AsioLong kAsioCanInputMonitor = 9;
constexpr AsioLong kAsioCanTimeInfo = 10;
constexpr AsioLong kAsioCanTimeCode = 11;

// asioMessage() selectors, driver to host.
constexpr AsioLong kAsioSelectorSupported = 1;
constexpr AsioLong kAsioEngineVersion = 2;
constexpr AsioLong kAsioResetRequest = 3;
constexpr AsioLong kAsioBufferSizeChange = 4;
constexpr AsioLong kAsioResyncRequest = 5;
constexpr AsioLong kAsioLatenciesChanged = 6;
constexpr AsioLong kAsioSupportsTimeInfo = 7;
constexpr AsioLong kAsioSupportsTimeCode = 8;

// 64-bit counts split into high and low 32-bit halves.
struct ASIOSamples {
    uint32_t hi;
    uint32_t lo;
};
struct ASIOTimeStamp {
    uint32_t hi;
    uint32_t lo;
};

struct ASIOClockSource {
    AsioLong index;
    AsioLong associatedChannel;
    AsioLong associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo {
    AsioLong channel; // in: the channel asked for
    ASIOBool isInput; // in: input or output
    ASIOBool isActive;
    AsioLong channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOBufferInfo {
    ASIOBool isInput;    // in
    AsioLong channelNum; // in
    void* buffers[2];    // out: the two halves
};

struct ASIOTime; // extended time information; this engine offers none

struct ASIOCallbacks {
    void (*bufferSwitch)(AsioLong doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    AsioLong (*asioMessage)(AsioLong selector, AsioLong value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, AsioLong doubleBufferIndex, ASIOBool directProcess);
};

class IASIO : public IUnknown {
public:
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual AsioLong getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(AsioLong* inputs, AsioLong* outputs) = 0;
    virtual ASIOError getLatencies(AsioLong* input, AsioLong* output) = 0;
    virtual ASIOError getBufferSize(AsioLong* minimum, AsioLong* maximum, AsioLong* preferred, AsioLong* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, AsioLong* count) = 0;
    virtual ASIOError setClockSource(AsioLong index) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* infos, AsioLong count, AsioLong bufferSize, ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(AsioLong selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;

protected:
    ~IASIO() = default;
};

} // namespace headset::driverlink

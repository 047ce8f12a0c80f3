/*
 * Drives the in-process ASIO engine through JUCE's device interface. The constructor claims a slot
 * and probes the engine. open() settles rate and block size, swaps in a fresh engine when a reset
 * is pending, lists the chosen channels in bufferInfos, creates the engine's buffers and float
 * channels, starts the engine and polls calledBack. Slot functions deliver bufferSwitch, which
 * converts through per-channel AsioSampleFormat entries under callbackLock. asioMessage and rate
 * notices start the timer, and its callback closes the device and reopens it with saved settings.
 */
#include "asiodevice/MyASIOAudioIODevice.h"

#include <algorithm>
#include <cstring>

#include "asiodevice/AsioCallbackSlots.h"
#include "asiodevice/AsioDriverLoader.h"
#include "asiodevice/AsioHostSelectors.h"
#include "asiodevice/AsioSampleRates.h"
#include "asiodevice/MyASIOAudioIODeviceType.h"

namespace headset::asiodevice {

using namespace juce;

using namespace driverlink;
using asiodevice::AsioSampleFormat;

namespace {

// Capacity of clocks, and the count passed to getClockSources as the most it may fill.
constexpr int kMaxClockSources = 32;
// Buffer sizes beyond this range are never asked of the engine; the
// preferred size is used instead.
constexpr int kSmallestBufferRequest = 8;
constexpr int kLargestBufferRequest = 32768;
// Cap on the sizes addBufferSizes lists; the engine may accept larger ones.
constexpr int kLargestListedBufferSize = 6400;
// How long the constructor's probe lets the engine run between start and stop.
constexpr int kProbeRunMs = 80;

String asioText(const char* text, size_t capacity) {
    // ASIO text fields need not be null-terminated; strnlen stops at capacity so the read never
    // passes the array.
    return String::fromUTF8(text, static_cast<int>(strnlen(text, capacity)));
}

} // namespace

// slot is claimed in the initializer list and is const, so it is fixed before the body runs.
// clocks is sized to kMaxClockSources up front so updateClockSources fills it without resizing.
MyASIOAudioIODevice::MyASIOAudioIODevice(MyASIOAudioIODeviceType* ownerType, const String& deviceName)
    : AudioIODevice(deviceName, MyASIOAudioIODeviceType::kTypeName), owner(ownerType), slot(asiodevice::AsioCallbackSlots::claim(*this)), clocks(kMaxClockSources) {
    // With no slot there are no callbacks and no engine; a later open() reloads and fails again
    // with "No such device".
    if (slot < 0) {
        error = "No such device";
        return;
    }
    // Kept in the device because the engine is handed &callbacks whenever buffers are created.
    callbacks = asiodevice::AsioCallbackSlots::callbacksFor(slot);
    loadAndProbeEngine();
}

MyASIOAudioIODevice::~MyASIOAudioIODevice() {
    // Order matters: close stops the engine and disposes its buffers, releaseEngine drops it, and
    // only then is the slot freed.
    close();
    releaseEngine();
    // The engine and its threads are gone; nothing calls through the slot any more.
    asiodevice::AsioCallbackSlots::release(slot, *this);
}

// ---- loading and probing ---------------------------------------------------

bool MyASIOAudioIODevice::loadEngine() {
    // Any previous engine is released first, so the device never holds two.
    releaseEngine();
    engine = asiodevice::makeAsioEngine();
    return engine != nullptr;
}

void MyASIOAudioIODevice::releaseEngine() {
    if (engine) {
        // The last reference: the engine closes its link and joins its threads.
        engine->Release();
        engine = nullptr;
    }
}

String MyASIOAudioIODevice::initEngine() {
    if (!engine) return "No Driver";
    // Only ASIOFalse counts as failure; any other return value is success.
    const bool initialised = engine->init(nullptr) != ASIOFalse;
    String driverError;
    if (!initialised) {
        char text[512] = {};
        engine->getErrorMessage(text);
        driverError = asioText(text, sizeof text);
        // An engine that fails without text still yields a non-empty error, which callers test
        // with isEmpty.
        if (driverError.isEmpty()) driverError = "Driver failed to initialise";
    } else {
        char text[512] = {};
        engine->getDriverName(text);
    }
    return driverError;
}

String MyASIOAudioIODevice::loadAndProbeEngine() {
    // Clears everything from a previous load, so open() can repeat the probe after an earlier
    // failure.
    needToReset = false;
    inputChannelNames.clear();
    outputChannelNames.clear();
    bufferSizes.clear();
    sampleRates.clear();
    deviceIsOpen = false;
    totalInputs = totalOutputs = 0;
    numActiveInputs = numActiveOutputs = 0;
    xruns = 0;
    currentCallback = nullptr;
    error.clear();
    // An unnamed device stays unloaded and returns an empty error.
    if (getName().isEmpty()) return error;

    if (slot < 0 || !loadEngine()) {
        error = "No such device";
    } else if ((error = initEngine()).isEmpty()) {
        if (engine->getChannels(&totalInputs, &totalOutputs) != ASE_OK) {
            error = "Can't detect asio channels";
        } else {
            // Room for every channel plus four spare entries; listActiveBuffers needs at most
            // totalInputs + totalOutputs.
            const auto entries = static_cast<size_t>(totalInputs + totalOutputs + 4);
            bufferInfos.assign(entries, ASIOBufferInfo{});
            inputFormats.assign(entries, AsioSampleFormat{});
            outputFormats.assign(entries, AsioSampleFormat{});
            if (refreshBufferSizes() != ASE_OK) {
                error = "Can't detect buffer sizes";
            } else {
                double rate = engineSampleRate();
                // A rate outside 1 to 192001 Hz, including 0 from a failed query, counts as
                // unusable, so 44100 is requested. Whatever the engine reports afterwards is kept.
                if (rate < 1.0 || rate > 192001.0) {
                    engine->setSampleRate(44100.0);
                    rate = engineSampleRate();
                }
                currentSampleRate = rate;
                // Whether the engine accepts outputReady once decides whether every later buffer
                // switch posts it.
                postOutput = engine->outputReady() == ASE_OK;
                updateSampleRates();
                readLatencies();
                // A first set of buffers and a short run, as drivers expect of
                // a host that has just loaded them.
                createProbeBuffers();
                // Latencies are read again once the probe buffers exist, and that reading is the
                // one kept.
                readLatencies();
                // With isStarted false, as after construction, the switches of this run only post
                // outputReady and set calledBack.
                engine->start();
                Thread::sleep(kProbeRunMs);
                engine->stop();
            }
        }
    }

    // On any failure the buffers and engine are dropped, so the next open() starts a fresh load.
    if (error.isNotEmpty()) {
        disposeBuffers();
        releaseEngine();
    }
    // The probe never leaves the device open or a reset pending.
    deviceIsOpen = false;
    needToReset = false;
    stopTimer();
    return error;
}

void MyASIOAudioIODevice::createProbeBuffers() {
    // Up to two inputs and then up to two outputs, packed from entry 0. With two of each, entries
    // 0-1 are inputs and firstOutput is 2.
    numActiveInputs = numActiveOutputs = 0;
    int count = 0;
    for (AsioLong i = 0; i < std::min<AsioLong>(2, totalInputs); ++i)
        bufferInfos[static_cast<size_t>(count++)] = ASIOBufferInfo{ASIOTrue, i, {nullptr, nullptr}};
    const int firstOutput = count;
    for (AsioLong i = 0; i < std::min<AsioLong>(2, totalOutputs); ++i)
        bufferInfos[static_cast<size_t>(count++)] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};

    // Without a preferred size no buffers are created. The buffer pointers then stay null, and
    // clear below ignores null buffers.
    if (preferredBufferSize > 0) engine->createBuffers(bufferInfos.data(), count, preferredBufferSize, &callbacks);

    AsioLong inputs = 0, outputs = 0;
    engine->getChannels(&inputs, &outputs);
    totalInputs = inputs;
    totalOutputs = outputs;
    updateSampleRates();
    reloadChannelNames();

    // Both halves of each probe output are zeroed in that channel's own format, so the short run
    // plays silence.
    for (AsioLong i = 0; i < std::min<AsioLong>(2, totalOutputs); ++i) {
        ASIOChannelInfo info{};
        info.channel = i;
        info.isInput = ASIOFalse;
        engine->getChannelInfo(&info);
        const AsioSampleFormat format(info.type);
        for (int half = 0; half < 2; ++half)
            format.clear(bufferInfos[static_cast<size_t>(firstOutput + i)].buffers[half], preferredBufferSize);
    }
}

// ---- what the engine offers ------------------------------------------------

void MyASIOAudioIODevice::updateSampleRates() {
    // Each standard rate the engine accepts; if none is accepted, only the engine's current rate,
    // and nothing when that is 0.
    Array<double> rates;
    if (engine)
        for (const double rate : asiodevice::standardSampleRates())
            if (engine->canSampleRate(rate) == ASE_OK) rates.add(rate);
    if (rates.isEmpty()) {
        const double current = engine ? engineSampleRate() : 0.0;
        if (current > 0) rates.add(static_cast<int>(current));
    }
    sampleRates.swapWith(rates);
}

void MyASIOAudioIODevice::reloadChannelNames() {
    AsioLong inputs = 0, outputs = 0;
    if (!engine || engine->getChannels(&inputs, &outputs) != ASE_OK) return;
    totalInputs = inputs;
    totalOutputs = outputs;
    // info is zero-initialised, so a name the engine leaves untouched comes out empty.
    const auto nameOf = [this](AsioLong channel, bool input) {
        ASIOChannelInfo info{};
        info.channel = channel;
        info.isInput = input ? ASIOTrue : ASIOFalse;
        engine->getChannelInfo(&info);
        return asioText(info.name, sizeof info.name);
    };
    inputChannelNames.clear();
    outputChannelNames.clear();
    for (AsioLong i = 0; i < totalInputs; ++i) inputChannelNames.add(nameOf(i, true));
    for (AsioLong i = 0; i < totalOutputs; ++i) outputChannelNames.add(nameOf(i, false));
    // Strips leading and trailing whitespace from every name.
    inputChannelNames.trim();
    outputChannelNames.trim();
    // Numbers every duplicate, the first one included, case-sensitively: two "Out" names become
    // "Out (1)" and "Out (2)".
    inputChannelNames.appendNumbersToDuplicates(false, true);
    outputChannelNames.appendNumbersToDuplicates(false, true);
}

AsioLong MyASIOAudioIODevice::refreshBufferSizes() {
    // The members are passed to the engine directly; the size list is rebuilt only on ASE_OK.
    const ASIOError status =
        engine->getBufferSize(&minBufferSize, &maxBufferSize, &preferredBufferSize, &bufferGranularity);
    if (status == ASE_OK) {
        bufferSizes.clear();
        addBufferSizes();
    }
    return status;
}

void MyASIOAudioIODevice::addBufferSizes() {
    if (bufferGranularity >= 0) {
        // Multiples of the granularity (at least 16) from the minimum,
        // rounded up to 16, to the maximum (at most 6400).
        const int step = std::max(16, static_cast<int>(bufferGranularity));
        // Example: min 20, granularity 0, max 100 gives step 16 and first (20+15)&~15 = 32, so the
        // sizes are 32, 48, 64, 80 and 96.
        const int first = std::max(static_cast<int>((minBufferSize + 15) & ~15), step);
        const int last = std::min(kLargestListedBufferSize, static_cast<int>(maxBufferSize));
        for (int size = first; size <= last; size += step) bufferSizes.addIfNotAlreadyThere(step * (size / step));
    } else {
        // A negative granularity means powers of two.
        for (int shift = 0; shift < 18; ++shift) {
            // Powers of two from 1 to 2^17 = 131072 that lie within min to max.
            const int size = 1 << shift;
            if (size >= minBufferSize && size <= maxBufferSize) bufferSizes.add(size);
        }
    }
    // The preferred size is always listed, even outside the computed range, and the list ends up
    // sorted.
    bufferSizes.addIfNotAlreadyThere(static_cast<int>(preferredBufferSize));
    bufferSizes.sort();
}

// The engine's preferred size replaces the request when that size has changed since the last read,
// when the request lies outside min to max, or when usePreferredSize was already set by open() or
// the control panel. Example: min 64, max 2048 and a request of 32 give the preferred size.
int MyASIOAudioIODevice::chooseBufferSize(int requested) {
    minBufferSize = maxBufferSize = bufferGranularity = 0;
    AsioLong newPreferred = 0;
    if (engine->getBufferSize(&minBufferSize, &maxBufferSize, &newPreferred, &bufferGranularity) == ASE_OK) {
        if (preferredBufferSize != 0 && newPreferred != 0 && newPreferred != preferredBufferSize)
            usePreferredSize = true;
        if (requested < minBufferSize || requested > maxBufferSize) usePreferredSize = true;
        preferredBufferSize = newPreferred;
    }
    if (usePreferredSize) {
        // 1024 is the fallback when the engine cannot report sizes. The flag is cleared so the
        // next open honours its request again.
        requested = refreshBufferSizes() == ASE_OK ? static_cast<int>(preferredBufferSize) : 1024;
        usePreferredSize = false;
    }
    return requested;
}

// Returns 0 if the engine leaves the value untouched.
double MyASIOAudioIODevice::engineSampleRate() const {
    double rate = 0;
    engine->getSampleRate(&rate);
    return rate;
}

void MyASIOAudioIODevice::setEngineSampleRate(double rate) {
    // settleRateAndBlockSize sets currentSampleRate from the engine just before this call, so an
    // unchanged rate makes no engine call.
    if (currentSampleRate == rate) return;
    ASIOError status = engine->setSampleRate(rate);
    // With ASE_NoClock, the first clock source is selected and the rate requested once more.
    if (status == ASE_NoClock && numClockSources > 0) {
        engine->setClockSource(clocks[0].index);
        status = engine->setSampleRate(rate);
    }
    // A refused rate leaves the device at the one it has.
    if (status == ASE_OK) currentSampleRate = rate;
}

void MyASIOAudioIODevice::updateClockSources() {
    std::fill(clocks.begin(), clocks.end(), ASIOClockSource{});
    AsioLong count = kMaxClockSources;
    engine->getClockSources(clocks.data(), &count);
    // Guards against a negative count or one larger than the array the engine was given.
    numClockSources = std::clamp<int>(count, 0, kMaxClockSources);
    const bool anyCurrent = std::any_of(clocks.begin(), clocks.begin() + numClockSources,
                                        [](const ASIOClockSource& c) { return c.isCurrentSource != ASIOFalse; });
    // With several sources and none marked current, the first is selected; a single source is left
    // as it is.
    if (numClockSources > 1 && !anyCurrent) engine->setClockSource(clocks[0].index);
}

void MyASIOAudioIODevice::readLatencies() {
    inputLatency = outputLatency = 0;
    engine->getLatencies(&inputLatency, &outputLatency);
}

// ---- open and close --------------------------------------------------------

int MyASIOAudioIODevice::listActiveBuffers(const BigInteger& inputs, const BigInteger& outputs) {
    // Packs the requested inputs and then the requested outputs into bufferInfos from the front
    // and sets the matching active bits; bits beyond the engine's channel counts are ignored.
    // Example: inputs 0b101 and outputs 0b11 on a 4-in, 4-out engine give in0, in2, out0, out1 and
    // return 4. reserveBufferList must run first so the vector has room.
    numActiveInputs = numActiveOutputs = 0;
    auto* info = bufferInfos.data();
    for (AsioLong i = 0; i < totalInputs; ++i)
        if (inputs[static_cast<int>(i)]) {
            activeInputs.setBit(static_cast<int>(i));
            *info++ = ASIOBufferInfo{ASIOTrue, i, {nullptr, nullptr}};
            ++numActiveInputs;
        }
    for (AsioLong i = 0; i < totalOutputs; ++i)
        if (outputs[static_cast<int>(i)]) {
            activeOutputs.setBit(static_cast<int>(i));
            *info++ = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
            ++numActiveOutputs;
        }
    return numActiveInputs + numActiveOutputs;
}

// Any open state is closed, the engine loaded if missing, then rate, list, reset and buffers are
// handled in turn. A failure at any step leaves the device closed, with the error kept and
// returned. An empty result means the engine is running.
String MyASIOAudioIODevice::open(const BigInteger& inputs, const BigInteger& outputs, double sampleRate,
                                 int bufferSizeSamples) {
    if (isOpen()) close();
    // A request below 8 or above 32768 samples falls back to the engine's preferred size.
    if (bufferSizeSamples < kSmallestBufferRequest || bufferSizeSamples > kLargestBufferRequest)
        usePreferredSize = true;

    if (!engine) {
        const String probeError = loadAndProbeEngine();
        // The probe's own error is returned unchanged.
        if (!engine) return probeError;
    }

    // Until createIoBuffers finishes, buffer switches only post outputReady and never touch the
    // lists being rebuilt.
    isStarted = false;
    settleRateAndBlockSize(sampleRate, bufferSizeSamples);
    reserveBufferList();
    // needToReset is true here only when timerCallback set it just before calling open.
    if (needToReset) restartEngine();
    // Buffers are created only if the restart, when there was one, left the error empty.
    if (error.isEmpty()) error = createIoBuffers(listActiveBuffers(inputs, outputs));
    if (error.isNotEmpty()) abandonOpen();
    needToReset = false;
    return error;
}

void MyASIOAudioIODevice::settleRateAndBlockSize(double sampleRate, int bufferSizeSamples) {
    engine->getChannels(&totalInputs, &totalOutputs);
    currentSampleRate = sampleRate;
    activeInputs.clear();
    activeOutputs.clear();
    updateSampleRates();
    // The requested rate is kept only if the engine lists it, otherwise the first listed rate is
    // taken, and 44100 if the list is empty. Example: 22050 against {44100, 48000} becomes 44100.
    // JUCE's operator[] returns 0 on an empty array.
    if (sampleRate == 0 || (!sampleRates.isEmpty() && !sampleRates.contains(sampleRate))) sampleRate = sampleRates[0];
    if (sampleRate == 0) sampleRate = 44100.0;

    updateClockSources();
    // Set to the engine's actual rate, so setEngineSampleRate asks for a change only when the
    // rates differ.
    currentSampleRate = engineSampleRate();
    error.clear();
    buffersCreated = false;
    setEngineSampleRate(sampleRate);
    currentBlockSize = chooseBufferSize(bufferSizeSamples);
    // A rate change may change the channel count.
    engine->getChannels(&totalInputs, &totalOutputs);
    // -1 reports that the engine cannot count overloads; 0 starts a count that kAsioOverload
    // messages raise.
    xruns = engine->future(asiodevice::kAsioCanReportOverload, nullptr) == ASE_OK ? 0 : -1;
}

void MyASIOAudioIODevice::reserveBufferList() {
    // Same sizing rule as the probe. The vectors only ever grow, so a later smaller channel count
    // keeps the larger vectors.
    const auto entries = static_cast<size_t>(totalInputs + totalOutputs + 4);
    if (bufferInfos.size() < entries) {
        bufferInfos.resize(entries);
        inputFormats.resize(entries);
        outputFormats.resize(entries);
    }
}

void MyASIOAudioIODevice::restartEngine() {
    // After a reset request the engine starts over: a new instance and a
    // new link, at whatever rate the driver runs now.
    needToReset = false;
    if (!loadEngine()) {
        error = "No such device";
    } else if ((error = initEngine()).isEmpty()) {
        // Adopts the new engine's rate: asking for its own rate updates currentSampleRate, if
        // accepted, whenever it differs from the old value.
        setEngineSampleRate(engineSampleRate());
        updateSampleRates();
    }
}

void MyASIOAudioIODevice::abandonOpen() {
    disposeBuffers();
    isStarted = false;
    deviceIsOpen = false;
    // close() clears error, so the failure text is saved and put back afterwards.
    const String failure = error;
    close();
    error = failure;
}

String MyASIOAudioIODevice::createIoBuffers(int count) {
    // Whatever buffers the engine still holds are disposed before new ones are created.
    engine->disposeBuffers();
    ASIOError status = engine->createBuffers(bufferInfos.data(), count, currentBlockSize, &callbacks);
    if (status != ASE_OK) {
        // One retry at the engine's preferred size; if that works, currentBlockSize keeps it.
        currentBlockSize = static_cast<int>(preferredBufferSize);
        engine->disposeBuffers();
        status = engine->createBuffers(bufferInfos.data(), count, currentBlockSize, &callbacks);
    }
    if (status != ASE_OK) return "Can't create i/o buffers";
    buffersCreated = true;

    // Float channels for the callback, inputs first, one block each.
    floatSpace.assign(static_cast<size_t>(count * currentBlockSize + 32), 0.0f);
    // Plus 32 spare floats, and one extra null entry in each pointer list so data() is valid even
    // with no channels. Example: 2 inputs, 2 outputs and block 256 give 1056 floats, with output 0
    // starting at float 512.
    inputChannels.assign(static_cast<size_t>(numActiveInputs + 1), nullptr);
    outputChannels.assign(static_cast<size_t>(numActiveOutputs + 1), nullptr);
    // The reported depth is the widest active channel format, at least 16.
    currentBitDepth = 16;
    const auto formatOf = [this](AsioLong channel, bool input) {
        ASIOChannelInfo info{};
        info.channel = channel;
        info.isInput = input ? ASIOTrue : ASIOFalse;
        engine->getChannelInfo(&info);
        return AsioSampleFormat(info.type);
    };
    for (int n = 0; n < numActiveInputs; ++n) {
        inputChannels[static_cast<size_t>(n)] = floatSpace.data() + n * currentBlockSize;
        inputFormats[static_cast<size_t>(n)] = formatOf(bufferInfos[static_cast<size_t>(n)].channelNum, true);
        currentBitDepth = std::max(currentBitDepth, inputFormats[static_cast<size_t>(n)].bitDepth());
    }
    for (int n = 0; n < numActiveOutputs; ++n) {
        const auto entry = static_cast<size_t>(numActiveInputs + n);
        outputChannels[static_cast<size_t>(n)] = floatSpace.data() + (numActiveInputs + n) * currentBlockSize;
        outputFormats[static_cast<size_t>(n)] = formatOf(bufferInfos[entry].channelNum, false);
        currentBitDepth = std::max(currentBitDepth, outputFormats[static_cast<size_t>(n)].bitDepth());
        // Both halves of every output start silent before the engine runs.
        for (int half = 0; half < 2; ++half)
            outputFormats[static_cast<size_t>(n)].clear(bufferInfos[entry].buffers[half], currentBlockSize);
    }

    readLatencies();
    // Sizes are re-read so the list and preferred size match the engine after buffer creation.
    refreshBufferSizes();
    deviceIsOpen = true;
    // Cleared before start so that only switches of this run count; bufferSwitch sets it on every
    // call.
    calledBack = false;
    if (engine->start() != ASE_OK) {
        deviceIsOpen = false;
        engine->stop();
        return "Can't start device";
    }
    // Polls every 10 ms for up to 3000 ms for the first switch.
    for (int waited = 0; waited < kFirstCallbackWaitMs && !calledBack; waited += 10) Thread::sleep(10);
    // From here switches go through processBuffer; on a timeout the engine is stopped, and open's
    // abandonOpen clears the flag again.
    isStarted = true;
    if (!calledBack) {
        engine->stop();
        return "Device didn't start correctly";
    }
    return {};
}

void MyASIOAudioIODevice::disposeBuffers() {
    // buffersCreated is cleared first, so a second call does nothing.
    if (engine && buffersCreated) {
        buffersCreated = false;
        engine->disposeBuffers();
    }
}

void MyASIOAudioIODevice::close() {
    // The reset timer is stopped and the callback detached, with audioDeviceStopped sent, before
    // the engine stops. A closed device gets nothing more.
    error.clear();
    stopTimer();
    stop();
    if (engine && deviceIsOpen) {
        {
            // Taking callbackLock makes any processBuffer under way finish before the flags
            // change.
            const ScopedLock sl(callbackLock);
            deviceIsOpen = false;
            isStarted = false;
            needToReset = false;
        }
        // Outside the lock: the engine's stop waits for its stream thread,
        // which may be waiting for the lock inside a buffer switch.
        engine->stop();
        disposeBuffers();
    }
}

void MyASIOAudioIODevice::start(AudioIODeviceCallback* callback) {
    if (!callback) return;
    // The callback is prepared before the stream thread can see it; the lock covers only the
    // pointer store.
    callback->audioDeviceAboutToStart(this);
    const ScopedLock sl(callbackLock);
    currentCallback = callback;
}

void MyASIOAudioIODevice::stop() {
    // Detaches under the lock and notifies outside it; a second call finds nullptr and notifies no
    // one.
    AudioIODeviceCallback* last = nullptr;
    {
        const ScopedLock sl(callbackLock);
        last = currentCallback;
        currentCallback = nullptr;
    }
    if (last) last->audioDeviceStopped();
}

bool MyASIOAudioIODevice::showControlPanel() {
    // While set, isOpen() is true and a pending reset waits in 100 ms steps until the panel
    // returns.
    insideControlPanel = true;
    const auto started = Time::getMillisecondCounter();
    bool changed = false;
    if (engine) {
        engine->controlPanel();
        // A panel that stayed up a while may have changed the buffer size.
        if (Time::getMillisecondCounter() - started > 300) {
            // The next open() then uses the engine's preferred size instead of the requested one.
            usePreferredSize = true;
            changed = true;
        }
    }
    insideControlPanel = false;
    return changed;
}

// ---- the reset path --------------------------------------------------------

void MyASIOAudioIODevice::timerCallback() {
    // The reset waits while the panel is up, checking again every 100 ms.
    if (insideControlPanel) {
        startTimer(100);
        return;
    }
    stopTimer();
    // The callback is only read here; close() below calls stop(), which detaches it and sends
    // audioDeviceStopped.
    AudioIODeviceCallback* previous = nullptr;
    {
        const ScopedLock sl(callbackLock);
        previous = currentCallback;
    }
    // Copied first because open() clears activeInputs and activeOutputs and overwrites rate and
    // block size before using its arguments.
    const BigInteger inputs = activeInputs, outputs = activeOutputs;
    const double rate = currentSampleRate;
    const int blockSize = currentBlockSize;
    close();
    // Makes open() replace the engine with a fresh instance before creating buffers.
    needToReset = true;
    const String reopenError = open(inputs, outputs, rate, blockSize);
    reloadChannelNames();
    if (previous) {
        // A callback only runs again on a device that opened; otherwise it
        // hears why the device went away.
        if (reopenError.isEmpty())
            start(previous);
        else
            previous->audioDeviceError(reopenError);
    }
    // The weak reference is null once the type is gone, and then no one is told.
    if (auto* type = owner.get()) type->sendDeviceChangeToListeners();
}

// ---- the engine's calls ----------------------------------------------------

void MyASIOAudioIODevice::bufferSwitch(AsioLong half) {
    // Before open completes, switches only acknowledge with outputReady, when the engine accepts
    // it. calledBack is set on every switch, which is what createIoBuffers waits for.
    if (isStarted)
        processBuffer(half);
    else if (postOutput && engine)
        engine->outputReady();
    calledBack = true;
}

void MyASIOAudioIODevice::processBuffer(AsioLong half) {
    // Held for the whole conversion and callback, so stop() and close() wait for a switch in
    // progress.
    const ScopedLock sl(callbackLock);
    // A half other than 0 or 1 converts nothing but still posts outputReady.
    if (half == 0 || half == 1) {
        const int samples = currentBlockSize;
        if (currentCallback) {
            for (int n = 0; n < numActiveInputs; ++n)
                inputFormats[static_cast<size_t>(n)].toFloat(bufferInfos[static_cast<size_t>(n)].buffers[half],
                                                             inputChannels[static_cast<size_t>(n)], samples);
            // The context is empty, so no timing information reaches the callback.
            currentCallback->audioDeviceIOCallbackWithContext(inputChannels.data(), numActiveInputs,
                                                              outputChannels.data(), numActiveOutputs, samples, {});
            for (int n = 0; n < numActiveOutputs; ++n)
                outputFormats[static_cast<size_t>(n)].fromFloat(
                    outputChannels[static_cast<size_t>(n)],
                    bufferInfos[static_cast<size_t>(numActiveInputs + n)].buffers[half], samples);
        } else {
            // With no callback attached, this half of every output is written as silence.
            for (int n = 0; n < numActiveOutputs; ++n)
                outputFormats[static_cast<size_t>(n)].clear(
                    bufferInfos[static_cast<size_t>(numActiveInputs + n)].buffers[half], samples);
        }
    }
    // postOutput was decided once in the probe, when the engine first answered outputReady.
    if (postOutput) engine->outputReady();
}

AsioLong MyASIOAudioIODevice::asioMessage(AsioLong selector, AsioLong value) {
    switch (selector) {
        case kAsioSelectorSupported:
            // Answers 1 only for the six selectors listed.
            return (value == kAsioResetRequest || value == kAsioEngineVersion || value == kAsioResyncRequest ||
                    value == kAsioLatenciesChanged || value == asiodevice::kAsioSupportsInputMonitor ||
                    value == asiodevice::kAsioOverload)
                       ? 1
                       : 0;
        // Buffer-size changes, resets and resyncs all take the delayed close-and-reopen path. Each
        // request restarts the 500 ms timer, so a burst of requests ends in one reopen.
        case kAsioBufferSizeChange:
        case kAsioResetRequest:
        case kAsioResyncRequest: requestReset(); return 1;
        case kAsioLatenciesChanged: return 1;
        case kAsioEngineVersion: return 2;
        case kAsioSupportsTimeInfo:
        case kAsioSupportsTimeCode: return 0;
        // Each overload notice adds one to the count getXRunCount reports.
        case asiodevice::kAsioOverload: ++xruns; return 1;
        default: return 0;
    }
}

} // namespace headset::asiodevice

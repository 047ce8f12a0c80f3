/*
 * Implements the scripted fake engine: make copies the static script into a new engine unless
 * makeable is false, and the engine answers each driver query from that copy. A live-engine count,
 * a pointer to the newest engine and a mutex-guarded log are shared by all engines, so tests can
 * watch creation, calls and release. createBuffers allocates two zeroed 16-bit halves per buffer
 * entry and hands their pointers back; start launches a thread that fills the input halves and
 * calls bufferSwitch on alternating halves until stop. Release deletes the engine when its count
 * reaches zero, and the destructor stops the thread first.
 */
#include "FakeAsioEngine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace headset::asiodevice_test {

using namespace driverlink;

// The script is static so a test can set it before the device makes an engine; each engine copies
// it in its constructor, so later edits do not reach engines already made.
FakeAsioScript FakeAsioEngine::script;

namespace {
std::mutex logMutex;
std::vector<std::string> sharedLog;
std::atomic<int> live{0};
std::atomic<FakeAsioEngine*> newest{nullptr};
} // namespace

IASIO* FakeAsioEngine::make() {
    if (!script.makeable) return nullptr;
    return new FakeAsioEngine(script);
}

std::vector<std::string> FakeAsioEngine::takeLog() {
    std::lock_guard<std::mutex> guard(logMutex);
    // std::exchange returns the whole log and leaves it empty in one step under the lock, so each
    // entry is handed out once.
    return std::exchange(sharedLog, {});
}

int FakeAsioEngine::liveEngines() { return live.load(); }
FakeAsioEngine* FakeAsioEngine::latest() { return newest.load(); }

// references_ starts at 1, so the creator holds the first reference and a single Release destroys
// the engine.
FakeAsioEngine::FakeAsioEngine(const FakeAsioScript& s) : script_(s) {
    ++live;
    newest = this;
    log("made");
}

FakeAsioEngine::~FakeAsioEngine() {
    // Stopping first joins the callback thread before the members it reads are destroyed.
    stop();
    --live;
    FakeAsioEngine* self = this;
    // The compare-exchange clears newest only if it still points at this engine, so destroying an
    // older engine leaves a newer one reported by latest().
    newest.compare_exchange_strong(self, nullptr);
    log("released");
}

void FakeAsioEngine::log(const std::string& entry) {
    std::lock_guard<std::mutex> guard(logMutex);
    sharedLog.push_back(entry);
}

// Any interface id is answered with this object plus an added reference.
HRESULT FakeAsioEngine::QueryInterface(const GUID&, void** object) {
    *object = this;
    AddRef();
    return S_OK;
}

ULONG FakeAsioEngine::Release() {
    const ULONG left = --references_;
    // After delete only the local count is used; no member is touched.
    if (left == 0) delete this;
    return left;
}

ASIOBool FakeAsioEngine::init(void*) {
    log("init");
    return script_.initResult;
}

void FakeAsioEngine::getDriverName(char* name) { std::strcpy(name, "fake"); }

ASIOError FakeAsioEngine::start() {
    log("start");
    if (script_.startResult != ASE_OK) return script_.startResult;
    // A second start while running returns OK without making a second thread; a thread left from
    // an earlier run is joined first, since assigning to a joinable std::thread terminates the
    // program.
    if (running_.exchange(true)) return ASE_OK;
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { run(); });
    return ASE_OK;
}

ASIOError FakeAsioEngine::stop() {
    if (running_.exchange(false)) log("stop");
    // Joining is skipped when stop is called on the engine thread itself, because a thread joining
    // itself throws.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return ASE_OK;
}

void FakeAsioEngine::run() {
    if (script_.onThreadStart) script_.onThreadStart();
    int half = 0;
    while (running_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // running_ is checked again after the sleep so a stop during it yields no further switch;
        // with callsBack false or no callbacks yet the loop only idles.
        if (!running_ || !script_.callsBack || !callbacks_) continue;
        for (size_t e = 0; e < entries_.size(); ++e) {
            if (!entries_[e].isInput) continue;
            // Storage is laid out as entry * 2 + half: entry 3, half 1 is storage_[7].
            auto& samples = storage_[e * 2 + static_cast<size_t>(half)];
            // The pattern repeats across the buffer: {a, b} over five frames gives a, b, a, b, a;
            // an empty pattern gives zeros.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = script_.inputPattern.empty() ? 0
                                                          : script_.inputPattern[i % script_.inputPattern.size()];
        }
        callbacks_->bufferSwitch(half, ASIOTrue);
        // lastHalf_ records the half just handed to the device so lastOutput reads the outputs it
        // wrote there.
        lastHalf_ = half;
        ++switches_;
        half ^= 1;
    }
    if (script_.onThreadEnd) script_.onThreadEnd();
}

AsioLong FakeAsioEngine::sendMessage(AsioLong selector, AsioLong value) {
    AsioLong answer = 0;
    // The message is sent from a separate thread, as a driver would, but joined so the answer
    // still returns to the caller.
    std::thread sender([&] { answer = callbacks_ ? callbacks_->asioMessage(selector, value, nullptr, nullptr) : 0; });
    sender.join();
    return answer;
}

void FakeAsioEngine::notifyRateChange(double rate) {
    std::thread sender([&] {
        if (callbacks_) callbacks_->sampleRateDidChange(rate);
    });
    sender.join();
}

std::vector<int16_t> FakeAsioEngine::lastOutput(int outputEntry) const {
    int seen = 0;
    // seen counts output entries only, so outputEntry 0 is the first output even when inputs come
    // before it; an index past the outputs yields an empty vector.
    for (size_t e = 0; e < entries_.size(); ++e)
        if (!entries_[e].isInput && seen++ == outputEntry) return storage_[e * 2 + static_cast<size_t>(lastHalf_)];
    return {};
}

ASIOError FakeAsioEngine::getChannels(AsioLong* inputs, AsioLong* outputs) {
    log("getChannels");
    if (script_.channelsResult != ASE_OK) return script_.channelsResult;
    *inputs = script_.inputs;
    *outputs = script_.outputs;
    return ASE_OK;
}

ASIOError FakeAsioEngine::getLatencies(AsioLong* input, AsioLong* output) {
    *input = 32;
    *output = 64;
    return ASE_OK;
}

ASIOError FakeAsioEngine::getBufferSize(AsioLong* minimum, AsioLong* maximum, AsioLong* preferred,
                                        AsioLong* granularity) {
    log("getBufferSize");
    if (script_.bufferSizeResult != ASE_OK) return script_.bufferSizeResult;
    *minimum = *maximum = *preferred = script_.bufferFrames;
    *granularity = 0;
    return ASE_OK;
}

// Only the scripted rate is accepted; setSampleRate shares this check, so any other rate gives
// ASE_NoClock.
ASIOError FakeAsioEngine::canSampleRate(ASIOSampleRate rate) { return rate == script_.rate ? ASE_OK : ASE_NoClock; }

ASIOError FakeAsioEngine::getSampleRate(ASIOSampleRate* rate) {
    *rate = script_.rate;
    return ASE_OK;
}

ASIOError FakeAsioEngine::setSampleRate(ASIOSampleRate rate) { return canSampleRate(rate); }

ASIOError FakeAsioEngine::getClockSources(ASIOClockSource* clocks, AsioLong* count) {
    clocks[0] = ASIOClockSource{};
    clocks[0].isCurrentSource = ASIOTrue;
    *count = 1;
    return ASE_OK;
}

ASIOError FakeAsioEngine::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) {
    *position = ASIOSamples{0, 0};
    *stamp = ASIOTimeStamp{0, 0};
    return ASE_OK;
}

ASIOError FakeAsioEngine::getChannelInfo(ASIOChannelInfo* info) {
    const AsioLong count = info->isInput ? script_.inputs : script_.outputs;
    // Channels are numbered 0 to count-1, separately for inputs and outputs.
    if (info->channel < 0 || info->channel >= count) return ASE_InvalidParameter;
    info->type = script_.sampleType;
    info->isActive = ASIOTrue;
    std::snprintf(info->name, sizeof info->name, "Channel %d", static_cast<int>(info->channel));
    return ASE_OK;
}

ASIOError FakeAsioEngine::createBuffers(ASIOBufferInfo* infos, AsioLong count, AsioLong bufferSize,
                                        ASIOCallbacks* callbacks) {
    log("createBuffers " + std::to_string(count) + " " + std::to_string(bufferSize));
    if (script_.createBuffersResult != ASE_OK) return script_.createBuffersResult;
    callbacks_ = callbacks;
    entries_.assign(infos, infos + count);
    storage_.assign(static_cast<size_t>(count) * 2, std::vector<int16_t>(static_cast<size_t>(bufferSize), 0));
    bufferFrames_ = bufferSize;
    for (AsioLong i = 0; i < count; ++i)
        for (int half = 0; half < 2; ++half) {
            // The half pointers go both into the caller's infos and into entries_, which was
            // copied before they were set.
            infos[i].buffers[half] = storage_[static_cast<size_t>(i) * 2 + static_cast<size_t>(half)].data();
            entries_[static_cast<size_t>(i)].buffers[half] = infos[i].buffers[half];
        }
    return ASE_OK;
}

ASIOError FakeAsioEngine::disposeBuffers() {
    log("disposeBuffers");
    return ASE_OK;
}

} // namespace headset::asiodevice_test

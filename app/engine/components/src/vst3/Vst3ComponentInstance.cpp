/*
 * Hosts one VST3 effect as a juce::AudioPluginInstance. create builds the component, its audio
 * processor and its edit controller from a shared module, connects them, and wraps each controller
 * parameter. prepareToPlay configures and activates the processor and lays out the ProcessData
 * that every processBlock reuses. Parameter values travel two ways through Vst3ComponentParameter:
 * processor changes are queued into inputChanges at the start of a block, and controller changes
 * are flushed on the message thread, directly or through the async update. processLock serialises
 * processBlock against preparation, release and destruction, and the audio thread only ever tries
 * it.
 */
#include "Vst3ComponentInstance.h"

#include "Vst3MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace headset::components {

namespace {

using namespace Steinberg;

// setStateInformation ignores any state whose root or child tags differ from these.
constexpr const char* kStateElement = "VST3PluginState";
constexpr const char* kComponentStateElement = "IComponent";
constexpr const char* kControllerStateElement = "IEditController";

// Asks an object for another interface. owned() adopts the reference that queryInterface added, so
// the IPtr releases it without taking an extra count. A null object or any refusal gives null.
template <typename Interface>
IPtr<Interface> queryFrom(FUnknown* object) {
    Interface* found = nullptr;
    if (object != nullptr && object->queryInterface(Interface::iid, reinterpret_cast<void**>(&found)) == kResultOk)
        return owned(found);
    return nullptr;
}

// String128 is zero-terminated UTF-16 text and is converted as such.
juce::String fromString128(const Vst::String128 text) {
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

// Counts other than 1 and 2 become unnamed discrete sets; for example, 6 gives six discrete
// channels rather than 5.1.
juce::AudioChannelSet channelSetOf(int32 channels) {
    switch (channels) {
        case 1: return juce::AudioChannelSet::mono();
        case 2: return juce::AudioChannelSet::stereo();
        default: return juce::AudioChannelSet::discreteChannels(channels);
    }
}

Vst::SpeakerArrangement arrangementOf(const juce::AudioChannelSet& set) {
    if (set == juce::AudioChannelSet::mono())
        return Vst::SpeakerArr::kMono;
    if (set == juce::AudioChannelSet::stereo())
        return Vst::SpeakerArr::kStereo;
    // Any other set: that many speakers, counted from the first.
    const auto channels = set.size();
    // For example, 3 channels give (1 << 3) - 1 = 7, the lowest three speaker bits. At 64 or more
    // every bit is set, because shifting the 64-bit value by 64 is undefined.
    return channels >= 64 ? ~Vst::SpeakerArrangement{0} : (Vst::SpeakerArrangement{1} << channels) - 1;
}

bool isNullClassId(const TUID id) {
    for (int i = 0; i < 16; ++i)
        if (id[i] != 0)
            return false;
    return true;
}

// The object's state as a stream, or nothing when it keeps none.
template <typename Object>
void appendState(juce::XmlElement& state, Object* object, const char* element) {
    if (object == nullptr)
        return;
    auto stream = owned(new Vst3MemoryStream());
    // The bytes go into a child element as base64 text. An object whose getState fails adds no
    // child, so setStateInformation later skips that part.
    if (object->getState(stream.get()) == kResultOk)
        state.createNewChildElement(element)->addTextElement(stream->bytes().toBase64Encoding());
}

// The reverse of appendState. A missing child, or base64 that does not decode, gives null; the
// caller then leaves that part's state as it is.
IPtr<Vst3MemoryStream> stateStream(const juce::XmlElement& state, const char* element) {
    const auto* child = state.getChildByName(element);
    if (child == nullptr)
        return nullptr;
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(child->getAllSubText()))
        return nullptr;
    return owned(new Vst3MemoryStream(bytes));
}

} // namespace

// The steps must run in this order. The component is created and initialised before its processor
// is queried. Its buses are read before the instance exists, because the AudioPluginInstance base
// constructor takes them.
std::unique_ptr<Vst3ComponentInstance> Vst3ComponentInstance::create(std::shared_ptr<Vst3Module> module,
                                                                     const juce::PluginDescription& description,
                                                                     juce::String& error) {
    Parts parts;
    parts.module = std::move(module);
    parts.host = owned(new Vst3HostContext());
    auto* hostUnknown = static_cast<Vst::IHostApplication*>(parts.host.get());

    Vst::IComponent* component = nullptr;
    // Up to the instance's construction each failure unwinds by hand. The component is terminated
    // only on the path where initialise had succeeded, and the IPtrs in Parts release their
    // references.
    if (parts.module->factory().createInstance(parts.module->effectClassId(), Vst::IComponent::iid,
                                               reinterpret_cast<void**>(&component)) != kResultOk ||
        component == nullptr) {
        error = "the effect class made no component";
        return nullptr;
    }
    parts.component = owned(component);
    if (parts.component->initialize(hostUnknown) != kResultOk) {
        error = "the component refused to initialise";
        return nullptr;
    }
    parts.processor = queryFrom<Vst::IAudioProcessor>(parts.component.get());
    if (parts.processor == nullptr || parts.processor->canProcessSampleSize(Vst::kSample32) != kResultTrue) {
        error = "the component does not process 32-bit audio";
        parts.component->terminate();
        return nullptr;
    }
    // From here on the instance's destructor undoes whatever was done.
    const auto buses = busesOf(*parts.component);
    std::unique_ptr<Vst3ComponentInstance> instance(
        new Vst3ComponentInstance(std::move(parts), buses, description));
    // On a controller failure the discarded instance's destructor terminates the component.
    if (!instance->setUpController(error))
        return nullptr;
    // Parameters are built only once a controller exists, because each one reads and writes
    // through it.
    instance->makeParameters();
    return instance;
}

Vst3ComponentInstance::Vst3ComponentInstance(Parts p, const BusesProperties& buses,
                                             const juce::PluginDescription& d)
    : juce::AudioPluginInstance(buses), parts(std::move(p)), name(parts.module->effectName()), description(d) {
    // Ties the host context to this instance until the destructor detaches it.
    parts.host->attach(*this);
}

juce::AudioProcessor::BusesProperties Vst3ComponentInstance::busesOf(Vst::IComponent& component) {
    BusesProperties buses;
    // Input buses come first, then output buses, each in the component's index order. A bus whose
    // info cannot be read is left out. A bus starts enabled only when it is flagged
    // kDefaultActive.
    for (const auto direction : {Vst::kInput, Vst::kOutput}) {
        const auto count = component.getBusCount(Vst::kAudio, direction);
        for (int32 i = 0; i < count; ++i) {
            Vst::BusInfo info{};
            if (component.getBusInfo(Vst::kAudio, direction, i, info) != kResultOk)
                continue;
            buses.addBus(direction == Vst::kInput, fromString128(info.name), channelSetOf(info.channelCount),
                         (info.flags & Vst::BusInfo::kDefaultActive) != 0);
        }
    }
    return buses;
}

bool Vst3ComponentInstance::setUpController(juce::String& error) {
    auto* hostUnknown = static_cast<Vst::IHostApplication*>(parts.host.get());
    TUID controllerClass{};
    // The first choice is a separate controller class named by the component. If that class cannot
    // be created, the single-object fallback below is tried. If it is created but refuses to
    // initialise, that is an error.
    if (parts.component->getControllerClassId(controllerClass) == kResultOk && !isNullClassId(controllerClass)) {
        Vst::IEditController* controller = nullptr;
        if (parts.module->factory().createInstance(controllerClass, Vst::IEditController::iid,
                                                   reinterpret_cast<void**>(&controller)) == kResultOk &&
            controller != nullptr) {
            parts.controller = owned(controller);
            if (parts.controller->initialize(hostUnknown) != kResultOk) {
                parts.controller = nullptr;
                error = "the edit controller refused to initialise";
                return false;
            }
        }
    }
    if (parts.controller == nullptr) {
        // A single object that is component and controller at once.
        parts.controller = queryFrom<Vst::IEditController>(parts.component.get());
        parts.controllerIsComponent = parts.controller != nullptr;
    }
    if (parts.controller == nullptr) {
        error = "the component has no edit controller";
        return false;
    }

    // Only separate objects need connecting and seeding with the component's state.
    if (!parts.controllerIsComponent) {
        parts.componentConnection = queryFrom<Vst::IConnectionPoint>(parts.component.get());
        parts.controllerConnection = queryFrom<Vst::IConnectionPoint>(parts.controller.get());
        if (parts.componentConnection != nullptr && parts.controllerConnection != nullptr) {
            parts.componentConnection->connect(parts.controllerConnection.get());
            parts.controllerConnection->connect(parts.componentConnection.get());
        }
        // The controller starts from the component's state.
        auto stream = owned(new Vst3MemoryStream());
        if (parts.component->getState(stream.get()) == kResultOk) {
            // Rewound so the controller reads from the start of what the component wrote.
            stream->rewind();
            parts.controller->setComponentState(stream.get());
        }
    }
    // From here on the controller's edits and restart requests go to the host context, as its
    // IComponentHandler.
    parts.controller->setComponentHandler(static_cast<Vst::IComponentHandler*>(parts.host.get()));
    return true;
}

void Vst3ComponentInstance::makeParameters() {
    const auto count = parts.controller->getParameterCount();
    // A parameter whose info cannot be read is skipped, so positions in parameterList follow
    // successful reads rather than controller indices. The first parameter flagged as bypass
    // becomes the bypass parameter.
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        if (parts.controller->getParameterInfo(i, info) != kResultOk)
            continue;
        Vst3ComponentParameter::Owner& owner = *this;
        auto parameter = std::make_unique<Vst3ComponentParameter>(owner, *parts.controller, info);
        parameterList.push_back(parameter.get());
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0 && bypassParameter == nullptr)
            bypassParameter = parameter.get();
        addHostedParameter(std::move(parameter));
    }
    // Built only after the list is complete, from its size.
    inputChanges = Vst3ParameterChanges(parameterList.size());
    outputChanges = Vst3ParameterChanges(parameterList.size());
}

Vst3ComponentInstance::~Vst3ComponentInstance() {
    // The order the interfaces ask for: stop, disconnect, terminate the
    // controller, then the component; the module is left last (with the
    // parts, when no other instance of it is left).
    cancelPendingUpdate();
    // Pending async updates are cancelled and the host context is detached before anything is torn
    // down. No flush or restart can then run on a half-destroyed instance.
    parts.host->detach();
    {
        // Waits out a processBlock in progress on the audio thread before the processor is
        // stopped.
        const juce::SpinLock::ScopedLockType lock(processLock);
        stopProcessing();
    }
    if (parts.componentConnection != nullptr && parts.controllerConnection != nullptr) {
        parts.componentConnection->disconnect(parts.controllerConnection.get());
        parts.controllerConnection->disconnect(parts.componentConnection.get());
    }
    parts.componentConnection = nullptr;
    parts.controllerConnection = nullptr;
    if (parts.controller != nullptr) {
        parts.controller->setComponentHandler(nullptr);
        // A single object that is both component and controller is terminated once, as the
        // component, below.
        if (!parts.controllerIsComponent)
            parts.controller->terminate();
    }
    parts.controller = nullptr;
    parts.processor = nullptr;
    parts.component->terminate();
    parts.component = nullptr;
    // The module is still held by parts and is released after this body, when the members are
    // destroyed.
    parts.host = nullptr;
}

void Vst3ComponentInstance::fillInPluginDescription(juce::PluginDescription& d) const {
    // Starts from the description given at creation, then overwrites the fields this instance
    // knows itself, such as the current channel totals.
    d = description;
    d.pluginFormatName = "VST3";
    d.name = name;
    d.descriptiveName = name;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.isInstrument = false;
}

// Each bus becomes a speaker arrangement. The result is true only if the processor accepts the
// whole set at once.
bool Vst3ComponentInstance::applyArrangement(const BusesLayout& layout) const {
    std::vector<Vst::SpeakerArrangement> inputs, outputs;
    for (const auto& set : layout.inputBuses)
        inputs.push_back(arrangementOf(set));
    for (const auto& set : layout.outputBuses)
        outputs.push_back(arrangementOf(set));
    return parts.processor->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                               static_cast<int32>(outputs.size())) == kResultTrue;
}

bool Vst3ComponentInstance::isBusesLayoutSupported(const BusesLayout& layouts) const {
    // The bus counts are fixed by busesOf, so a layout cannot add or remove buses.
    if (layouts.inputBuses.size() != getBusCount(true) || layouts.outputBuses.size() != getBusCount(false))
        return false;
    // A running processor takes no new arrangement; asking would change it.
    if (active)
        return layouts == getBusesLayout();
    // The processor is asked, then set back to what it runs now.
    const bool supported = applyArrangement(layouts);
    applyArrangement(getBusesLayout());
    return supported;
}

// Undoes activation in reverse order: processing off, then the component inactive. Repeated calls
// do nothing, through active. Callers hold processLock.
void Vst3ComponentInstance::stopProcessing() {
    if (!active)
        return;
    parts.processor->setProcessing(false);
    parts.component->setActive(false);
    active = false;
}

// Builds the pointer tables the processor reads: one flat pointer array per direction, with each
// bus pointing at its own slice. For example, input buses of 2 and 1 channels take entries 0 to 1
// and entry 2. mapChannels fills the pointers themselves for each block.
void Vst3ComponentInstance::prepareBuffers(int maximumBlockSize) {
    const auto layout = getBusesLayout();
    int inputCount = 0, outputCount = 0;
    for (const auto& set : layout.inputBuses)
        inputCount += set.size();
    for (const auto& set : layout.outputBuses)
        outputCount += set.size();
    inputChannels.assign(static_cast<size_t>(inputCount), nullptr);
    outputChannels.assign(static_cast<size_t>(outputCount), nullptr);

    const auto makeBuses = [](const juce::Array<juce::AudioChannelSet>& sets, std::vector<float*>& channels,
                              std::vector<Vst::AudioBusBuffers>& buses) {
        buses.assign(static_cast<size_t>(sets.size()), Vst::AudioBusBuffers{});
        size_t first = 0;
        for (size_t i = 0; i < buses.size(); ++i) {
            buses[i].numChannels = sets[static_cast<int>(i)].size();
            buses[i].silenceFlags = 0;
            buses[i].channelBuffers32 = channels.data() + first;
            first += static_cast<size_t>(buses[i].numChannels);
        }
    };
    makeBuses(layout.inputBuses, inputChannels, inputBuses);
    makeBuses(layout.outputBuses, outputChannels, outputBuses);
    standIns.setSize(std::max({inputCount, outputCount, 1}), maximumBlockSize);
    maximumBlock = maximumBlockSize;

    // data points into members (the buses, the change queues, the context), so it stays valid as
    // long as the instance does. Only numSamples changes per block.
    data = Vst::ProcessData{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = static_cast<int32>(inputBuses.size());
    data.numOutputs = static_cast<int32>(outputBuses.size());
    data.inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    data.outputs = outputBuses.empty() ? nullptr : outputBuses.data();
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;
}

void Vst3ComponentInstance::prepareToPlay(double sampleRate, int maximumBlockSize) {
    {
        const juce::SpinLock::ScopedLockType lock(processLock);
        // A VST3 processor takes a new arrangement and a new setup only while inactive, so it is
        // stopped first and started again after the buffers are rebuilt.
        stopProcessing();
        const auto layout = getBusesLayout();
        applyArrangement(layout);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate};
        parts.processor->setupProcessing(setup);
        // A bus is activated unless its channel set is disabled in the current layout.
        for (int i = 0; i < layout.inputBuses.size(); ++i)
            parts.component->activateBus(Vst::kAudio, Vst::kInput, i, !layout.inputBuses[i].isDisabled());
        for (int i = 0; i < layout.outputBuses.size(); ++i)
            parts.component->activateBus(Vst::kAudio, Vst::kOutput, i, !layout.outputBuses[i].isDisabled());
        prepareBuffers(maximumBlockSize);
        // Keeps getSampleRate and the JUCE-side block size in step with what the processor was set
        // up with.
        setRateAndBufferSizeDetails(sampleRate, maximumBlockSize);
        parts.component->setActive(true);
        parts.processor->setProcessing(true);
        active = true;
    }
    // Read once active: the processor knows its latency for this rate now.
    // Told to listeners outside the lock.
    setLatencySamples(static_cast<int>(parts.processor->getLatencySamples()));
}

void Vst3ComponentInstance::releaseResources() {
    const juce::SpinLock::ScopedLockType lock(processLock);
    stopProcessing();
}

// Collects the changes that parameter writes queued for the processor. Each one becomes a
// setBlockValue entry under its parameter's id.
void Vst3ComponentInstance::fillParameterChanges() {
    inputChanges.clear();
    for (auto* parameter : parameterList) {
        float value = 0.0f;
        if (parameter->takeProcessorChange(value))
            inputChanges.setBlockValue(parameter->id(), value);
    }
}

void Vst3ComponentInstance::fillContext() {
    // The caller's clock when it has one; without one the time stands at 0
    // (a plug-in then sees no clock), as the framework's hosting does.
    context = Vst::ProcessContext{};
    context.sampleRate = getSampleRate();
    if (auto* head = getPlayHead()) {
        if (const auto position = head->getPosition()) {
            if (const auto time = position->getTimeInSamples())
                context.projectTimeSamples = *time;
            if (position->getIsPlaying())
                context.state |= Vst::ProcessContext::kPlaying;
        }
    }
}

void Vst3ComponentInstance::mapChannels(juce::AudioBuffer<float>& buffer, int start, int length) {
    // In place: input channel i and output channel i are the caller's
    // channel i; a channel the caller lacks is a silent stand-in.
    const auto channels = buffer.getNumChannels();
    const auto pointerFor = [&](size_t i) {
        const auto channel = static_cast<int>(i);
        return channel < channels ? buffer.getWritePointer(channel, start) : standIns.getWritePointer(channel);
    };
    for (int c = channels; c < standIns.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(standIns.getWritePointer(c), length);
    for (size_t i = 0; i < inputChannels.size(); ++i)
        inputChannels[i] = pointerFor(i);
    for (size_t i = 0; i < outputChannels.size(); ++i)
        outputChannels[i] = pointerFor(i);
}

void Vst3ComponentInstance::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    // Try-lock only: the audio thread never waits on preparation. A busy lock means the block
    // passes through unchanged.
    const juce::SpinLock::ScopedTryLockType lock(processLock);
    if (!lock.isLocked() || !active || buffer.getNumSamples() == 0)
        return; // being prepared or released: the block passes unchanged (and
                // an empty block leaves the parameter changes for the next)

    fillParameterChanges();
    fillContext();
    const int total = buffer.getNumSamples();
    // A block longer than the prepared maximum is cut into parts of at most maximumBlock samples.
    // For example, 1200 samples with a maximum of 512 run as 512, 512 and 176.
    for (int done = 0; done < total;) {
        const int length = std::min(maximumBlock, total - done);
        mapChannels(buffer, done, length);
        // Reset before each call so it holds only this part's output changes.
        outputChanges.clear();
        data.numSamples = length;
        parts.processor->process(data);
        inputChanges.clear(); // the changes belong to the first part only
        // The clock advances by each part, so later parts see their own position.
        context.projectTimeSamples += length;
        done += length;
    }
}

// The processor's tail in samples, converted at the current rate. For example, 22050 samples at
// 44100 Hz gives 0.5 s. Before any rate is known the result is 0.
double Vst3ComponentInstance::getTailLengthSeconds() const {
    const auto rate = getSampleRate();
    if (rate <= 0.0)
        return 0.0;
    const auto samples = parts.processor->getTailSamples();
    if (samples == Vst::kInfiniteTail)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(samples) / rate;
}

juce::AudioProcessorEditor* Vst3ComponentInstance::createEditor() {
    // Pending parameter writes reach the controller before the editor opens.
    flushToController();
    return new juce::GenericAudioProcessorEditor(*this);
}

void Vst3ComponentInstance::getStateInformation(juce::MemoryBlock& destination) {
    // Flushed first so the saved controller state includes the latest writes. The controller's
    // state is saved separately only when it is a separate object.
    flushToController();
    juce::XmlElement state(kStateElement);
    appendState(state, parts.component.get(), kComponentStateElement);
    if (!parts.controllerIsComponent)
        appendState(state, parts.controller.get(), kControllerStateElement);
    copyXmlToBinary(state, destination);
}

void Vst3ComponentInstance::setStateInformation(const void* bytes, int sizeInBytes) {
    // What is not state in this form is left alone: the instance keeps the
    // state it has.
    const auto state = getXmlFromBinary(bytes, sizeInBytes);
    if (state == nullptr || !state->hasTagName(kStateElement))
        return;
    flushToController();
    // The component's state also seeds a separate controller, as in setUpController. The stream is
    // rewound because setState read it through.
    if (auto componentState = stateStream(*state, kComponentStateElement)) {
        parts.component->setState(componentState.get());
        if (!parts.controllerIsComponent) {
            componentState->rewind();
            parts.controller->setComponentState(componentState.get());
        }
    }
    if (!parts.controllerIsComponent)
        if (auto controllerState = stateStream(*state, kControllerStateElement))
            parts.controller->setState(controllerState.get());
    // Every wrapped parameter then reloads from the controller, so the values on the JUCE side
    // match the restored state.
    for (auto* parameter : parameterList)
        parameter->reloadFromController(true);
}

// Sends the controller every parameter change not yet sent.
void Vst3ComponentInstance::flushToController() {
    for (auto* parameter : parameterList) {
        float value = 0.0f;
        if (parameter->takeControllerChange(value))
            parts.controller->setParamNormalized(parameter->id(), value);
    }
}

// VST3 wants controller calls on the UI thread, so a write made on any other thread is deferred to
// handleAsyncUpdate.
void Vst3ComponentInstance::parameterWritten(Vst3ComponentParameter&) {
    if (juce::MessageManager::existsAndIsCurrentThread())
        flushToController();
    else
        triggerAsyncUpdate();
}

// Linear search by id; an id that is not in the list is ignored.
void Vst3ComponentInstance::controllerEdited(Vst::ParamID id, Vst::ParamValue value) {
    for (auto* parameter : parameterList)
        if (parameter->id() == id) {
            parameter->reportedByPlugin(static_cast<float>(value));
            return;
        }
}

void Vst3ComponentInstance::restartRequested(int32 flags) {
    // Handled on the message thread, whichever thread asked (the plug-in may
    // ask from its own).
    pendingRestart.fetch_or(flags);
    triggerAsyncUpdate();
}

void Vst3ComponentInstance::handleAsyncUpdate() {
    // Also flushes writes deferred by parameterWritten, which uses the same async update.
    flushToController();
    const auto flags = pendingRestart.exchange(0);
    if ((flags & Vst::kParamValuesChanged) != 0)
        for (auto* parameter : parameterList)
            parameter->reloadFromController(false);
    if ((flags & Vst::kLatencyChanged) != 0)
        setLatencySamples(static_cast<int>(parts.processor->getLatencySamples()));
    // Other requests (new buses, a reload) do not come from the components;
    // they would need the instance set up again and are left alone.
}

} // namespace headset::components

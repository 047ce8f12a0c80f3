/*
 * Edits a processor's input and output buses while that processor sits in a graph. The window
 * suspends the processor for its whole lifetime and re-prepares it together with the graph when it
 * closes. Each InputOutputConfig shows one direction: a row of numbered bus columns, the selected
 * bus's name, an enable toggle and a list of channel layouts. A change on either side refreshes
 * the other, because a processor may tie its input and output layouts together; after any change
 * the node's connections in the graph are removed.
 */
#include "workbench/IOConfigurationWindow.h"

namespace headset::workbench {

namespace {

// Channel counts 1 to this value are offered; each count is also the layout's item id in the list.
constexpr int kMaxChannels = 35;

juce::Font bold(const juce::Label& label) { return label.getFont().boldened(); }

} // namespace

IOConfigurationWindow::IOConfigurationWindow(juce::AudioProcessor& p, juce::AudioProcessorGraph& g)
    : juce::AudioProcessorEditor(p), processor(p), graph(g), title("title", p.getName()) {
    setOpaque(true);
    title.setFont(bold(title));
    addAndMakeVisible(title);
    {
        // Suspending under the graph's callback lock means no audio block can be inside the
        // processor while its resources are released.
        const juce::ScopedLock lock(graph.getCallbackLock());
        processor.suspendProcessing(true);
        processor.releaseResources();
    }
    // A direction gets a section only if it has a bus or could be given one.
    if (processor.getBusCount(true) > 0 || processor.canAddBus(true)) {
        inConfig = std::make_unique<InputOutputConfig>(*this, true);
        addAndMakeVisible(*inConfig);
    }
    if (processor.getBusCount(false) > 0 || processor.canAddBus(false)) {
        outConfig = std::make_unique<InputOutputConfig>(*this, false);
        addAndMakeVisible(*outConfig);
    }
    // Each section is 160 high; with both present they need the taller window.
    setSize(400, inConfig != nullptr && outConfig != nullptr ? 360 : 200);
}

IOConfigurationWindow::~IOConfigurationWindow() {
    {
        const juce::ScopedLock lock(graph.getCallbackLock());
        // Under the lock, the graph is stopped and the processor is prepared with the graph's rate
        // and block size before either resumes, so the new bus layout is in place before the next
        // block.
        graph.suspendProcessing(true);
        graph.releaseResources();
        processor.prepareToPlay(graph.getSampleRate(), graph.getBlockSize());
        processor.suspendProcessing(false);
        graph.prepareToPlay(graph.getSampleRate(), graph.getBlockSize());
        graph.suspendProcessing(false);
    }
    inConfig.reset();
    outConfig.reset();
}

void IOConfigurationWindow::paint(juce::Graphics& g) {
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void IOConfigurationWindow::resized() {
    auto r = getLocalBounds().reduced(10);
    title.setBounds(r.removeFromTop(14));
    r.reduce(10, 0);
    if (inConfig != nullptr)
        inConfig->setBounds(r.removeFromTop(160));
    if (outConfig != nullptr)
        outConfig->setBounds(r.removeFromTop(160));
}

juce::AudioProcessorGraph::Node* IOConfigurationWindow::nodeOfProcessor() const {
    for (auto* node : graph.getNodes())
        if (node->getProcessor() == &processor)
            return node;
    return nullptr;
}

void IOConfigurationWindow::update() {
    // disconnectNode removes every connection of the node; nothing happens when the processor is
    // no longer in the graph.
    if (auto* node = nodeOfProcessor())
        graph.disconnectNode(node->nodeID);
}

IOConfigurationWindow::InputOutputConfig::InputOutputConfig(IOConfigurationWindow& o, bool input)
    : busButtons(*this), owner(o), isInput(input), ioTitle("ioLabel", input ? "Input Configuration" : "Output Configuration") {
    ioTitle.setFont(bold(ioTitle));
    nameLabel.setFont(bold(nameLabel));
    layoutLabel.setFont(bold(layoutLabel));
    enabledToggle.setClickingTogglesState(true);
    layouts.addListener(this);
    enabledToggle.addListener(this);
    for (auto* child : std::initializer_list<juce::Component*>{&layoutLabel, &layouts, &enabledToggle, &ioTitle,
                                                               &nameLabel, &name, &busButtons})
        addAndMakeVisible(child);
    updateBusButtons();
    updateBusLayout();
}

void IOConfigurationWindow::InputOutputConfig::paint(juce::Graphics& g) {
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void IOConfigurationWindow::InputOutputConfig::resized() {
    // Layout: 10 pixel margin, 14 for the title, a 16 gap, 60 for the bus columns, then two 24
    // pixel rows.
    auto r = getLocalBounds().reduced(10);
    ioTitle.setBounds(r.removeFromTop(14));
    r.reduce(10, 0);
    r.removeFromTop(16);
    busButtons.setBounds(r.removeFromTop(60));
    {
        auto row = r.removeFromTop(24);
        nameLabel.setBounds(row.removeFromLeft(100));
        enabledToggle.setBounds(row.removeFromRight(80));
        name.setBounds(row);
    }
    {
        auto row = r.removeFromTop(24);
        layoutLabel.setBounds(row.removeFromLeft(100));
        layouts.setBounds(row);
    }
}

juce::AudioProcessor::Bus* IOConfigurationWindow::InputOutputConfig::currentBusPointer() const {
    return owner.processor.getBus(isInput, currentBus);
}

// Column ids 1..n stand for bus indices 0..n-1: with two buses, columns 1 and 2 are followed by
// the add and remove columns.
void IOConfigurationWindow::InputOutputConfig::updateBusButtons() {
    auto& header = busButtons.getHeader();
    header.removeAllColumns();
    const int buses = owner.processor.getBusCount(isInput);
    for (int i = 0; i < buses; ++i)
        header.addColumn({}, i + 1, 40);
    header.addColumn({}, NumberedBoxes::kAddColumn, 20);
    header.addColumn({}, NumberedBoxes::kRemoveColumn, 20);
    busButtons.setCanAddColumn(owner.processor.canAddBus(isInput));
    busButtons.setCanRemoveColumn(owner.processor.canRemoveBus(isInput));
    busButtons.updateContent();
    // Selects the column of the current bus, whose id is its index plus one.
    busButtons.setSelected(currentBus + 1);
}

void IOConfigurationWindow::InputOutputConfig::updateBusLayout() {
    auto* bus = currentBusPointer();
    if (bus == nullptr)
        return;
    name.setText(bus->getName(), juce::dontSendNotification);

    // The list is rebuilt only when its ids stop matching the bus's supported counts; a bus
    // supporting 1 and 2 channels with items 1 and 2 already listed keeps its list.
    bool differs = false;
    for (int count = 1; count <= kMaxChannels && !differs; ++count) {
        const bool listed = layouts.indexOfItemId(count) >= 0;
        const bool supported = !bus->supportedLayoutWithChannels(count).isDisabled();
        differs = listed != supported;
    }
    if (differs) {
        layouts.clear(juce::dontSendNotification);
        for (int count = 1; count <= kMaxChannels; ++count) {
            const auto set = bus->supportedLayoutWithChannels(count);
            if (!set.isDisabled())
                layouts.addItem(set.getDescription(), count);
        }
    }
    // The item id is the channel count, so the last enabled layout's size selects its item, even
    // while the bus is disabled.
    layouts.setSelectedId(bus->getLastEnabledLayout().size());
    // The toggle can only be used when the bus may be disabled.
    enabledToggle.setEnabled(bus->isLayoutSupported(juce::AudioChannelSet::disabled()));
    enabledToggle.setToggleState(bus->isEnabled(), juce::dontSendNotification);
}

void IOConfigurationWindow::InputOutputConfig::comboBoxChanged(juce::ComboBox*) {
    auto* bus = currentBusPointer();
    if (bus == nullptr)
        return;
    const int selected = layouts.getSelectedId();
    // Choosing the layout already in use does nothing.
    if (selected == bus->getLastEnabledLayout().size() || selected < 0 || selected > kMaxChannels)
        return;
    // The layout is changed without enabling the bus; the other direction is refreshed because the
    // processor may have changed it too.
    if (bus->setCurrentLayoutWithoutEnabling(bus->supportedLayoutWithChannels(selected))) {
        if (auto* config = other())
            config->updateBusLayout();
        owner.update();
    }
}

void IOConfigurationWindow::InputOutputConfig::buttonStateChanged(juce::Button* button) {
    auto* bus = currentBusPointer();
    // A toggle that cannot be used is ignored.
    if (button != &enabledToggle || bus == nullptr || !enabledToggle.isEnabled())
        return;
    const bool wanted = enabledToggle.getToggleState();
    if (bus->isEnabled() == wanted)
        return;
    const bool done = wanted ? bus->enable() : bus->setCurrentLayout(juce::AudioChannelSet::disabled());
    if (done) {
        updateBusLayout();
        if (auto* config = other())
            config->updateBusLayout();
        owner.update();
    } else {
        // A refused change puts the toggle back without firing another notification.
        enabledToggle.setToggleState(!wanted, juce::dontSendNotification);
    }
}

void IOConfigurationWindow::InputOutputConfig::addColumn() {
    auto& processor = owner.processor;
    if (processor.canAddBus(isInput) && processor.addBus(isInput)) {
        updateBusButtons();
        updateBusLayout();
        if (auto* config = other()) {
            config->updateBusButtons();
            config->updateBusLayout();
        }
    }
    owner.update();
}

void IOConfigurationWindow::InputOutputConfig::removeColumn() {
    auto& processor = owner.processor;
    // At least one bus is always kept.
    if (processor.getBusCount(isInput) > 1 && processor.canRemoveBus(isInput) && processor.removeBus(isInput)) {
        // Keeps the selection in range: removing from three buses with bus 2 selected leaves two
        // buses and selects bus 1.
        currentBus = juce::jmin(currentBus, processor.getBusCount(isInput) - 1);
        updateBusButtons();
        updateBusLayout();
        if (auto* config = other()) {
            config->updateBusButtons();
            config->updateBusLayout();
        }
        owner.update();
    }
}

void IOConfigurationWindow::InputOutputConfig::columnSelected(int columnId) {
    // Column ids start at 1, so id 3 selects bus 2.
    const int index = columnId - 1;
    if (index == currentBus)
        return;
    currentBus = index;
    busButtons.setSelected(columnId);
    updateBusLayout();
}

} // namespace headset::workbench

/*
 * Keeps, for each device folder, the sink and source proxies this client made in the PipeWire
 * daemon, and brings them in line with each new device list. follow first destroys the entries
 * whose folder left or whose display name changed. It then makes adapter nodes for folders not yet
 * in the map, from nodeProperties and the block size EndpointLocator reports. clear and the
 * destructor destroy whatever remains, so core_ must outlive this object.
 */
#include "HeadsetNodes.h"

#include <pipewire/pipewire.h>

#include <cstdio>

#include "EndpointLocator.h"

namespace headset::pwbridge {

HeadsetNodes::HeadsetNodes(pw_core* core, std::string pcm) : core_(core), pcm_(std::move(pcm)) {}

HeadsetNodes::~HeadsetNodes() { clear(); }

pw_proxy* HeadsetNodes::create(const discovery::PublishedDevice& device, NodeRole role, uint32_t blockFrames) {
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    for (const auto& [key, value] : nodeProperties(device, role, pcm_, blockFrames))
        pw_properties_set(props, key.c_str(), value.c_str());
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(core_, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
    pw_properties_free(props);
    if (!proxy)
        std::fprintf(stderr, "velorcn-pipewire: cannot create the %s of %s\n", role == NodeRole::Sink ? "sink" : "source",
                     device.instanceId.c_str());
    return proxy;
}

void HeadsetNodes::destroy(DeviceNodes& nodes) {
    // Destroying the proxy removes the node this client made, since nodes are made without linger.
    for (pw_proxy* p : nodes.nodes) pw_proxy_destroy(p);
    nodes.nodes.clear();
}

void HeadsetNodes::follow(const std::vector<discovery::PublishedDevice>& devices) {
    for (auto it = byFolder_.begin(); it != byFolder_.end();) {
        bool stays = false;
        // A device stays only when both its folder and its name match. If "K3" becomes "K3 Pro" in
        // the same folder, the entry is destroyed here and remade by the second loop.
        for (const auto& d : devices) stays = stays || (d.folder == it->first && d.displayName == it->second.displayName);
        if (stays) {
            ++it;
            continue;
        }
        std::printf("velorcn-pipewire: removed %s\n", it->first.c_str());
        destroy(it->second);
        // erase returns the next iterator, so the loop stays valid while removing.
        it = byFolder_.erase(it);
    }
    for (const auto& d : devices) {
        // Folders already mapped keep their nodes untouched, and a folder listed twice gets one
        // entry.
        if (byFolder_.count(d.folder)) continue;
        DeviceNodes nodes{d.displayName, {}};
        // The device's block, for the nodes' timing; without it they still
        // work, at PipeWire's own period.
        alsaplugin::Endpoint endpoint;
        std::string error;
        // A failure is only logged, and the nodes are still made with endpoint's blockFrames;
        // nodeProperties leaves out the period settings when that is 0.
        if (!alsaplugin::EndpointLocator::describe(d, endpoint, error))
            std::fprintf(stderr, "velorcn-pipewire: %s\n", error.c_str());
        for (NodeRole role : {NodeRole::Sink, NodeRole::Source})
            if (pw_proxy* p = create(d, role, endpoint.blockFrames)) nodes.nodes.push_back(p);
        std::printf("velorcn-pipewire: added \"%s\" (%s)\n", shownName(d).c_str(), d.instanceId.c_str());
        byFolder_.emplace(d.folder, std::move(nodes));
    }
    // Flushes so the added and removed lines appear at once when stdout is a pipe or a journal.
    std::fflush(stdout);
}

void HeadsetNodes::clear() {
    for (auto& [folder, nodes] : byFolder_) destroy(nodes);
    byFolder_.clear();
}

} // namespace headset::pwbridge

// The nodes' properties as the daemon receives them: names a person reads
// and every tool can quote, one clock for both, and the device's block as
// the ALSA period.
#include <gtest/gtest.h>

#include <map>

#include "NodeProperties.h"

namespace headset::pwbridge {
namespace {

std::map<std::string, std::string> asMap(const PropertyList& list) {
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : list) EXPECT_TRUE(m.emplace(k, v).second) << "twice: " << k;
    return m;
}

discovery::PublishedDevice device(const std::string& instance, const std::string& name) {
    discovery::PublishedDevice d;
    d.folder = "/run/velorcn/devices/x";
    d.instanceId = instance;
    d.displayName = name;
    return d;
}

TEST(NodePropertiesTest, SinkAndSourceAreNamedAfterTheDeviceAndShareItsClock) {
    struct Case {
        const char* instance;
        const char* name;
        const char* suffix;
        const char* shown;
    };
    for (const Case& c : {Case{"USB\\VID_3A7E&PID_4B03\\K300000001", "K3 USB Gaming Headset",
                               "USB_VID_3A7E_PID_4B03_K300000001", "K3 USB Gaming Headset"},
                          // No name published: a generic one; odd characters never reach a node name.
                          Case{"USB\\a b/\"c'd\\e-f_g", "", "USB_a_b__c_d_e-f_g", "USB Audio Headset"}}) {
        SCOPED_TRACE(c.instance);
        const auto d = device(c.instance, c.name);
        const auto sink = asMap(nodeProperties(d, NodeRole::Sink, "velorcn_raw", 240));
        const auto source = asMap(nodeProperties(d, NodeRole::Source, "velorcn_raw", 240));
        EXPECT_EQ(sink.at("node.name"), std::string("velorcn_output.") + c.suffix);
        EXPECT_EQ(source.at("node.name"), std::string("velorcn_input.") + c.suffix);
        for (const auto* p : {&sink, &source}) {
            EXPECT_EQ(p->at("node.description"), c.shown);
            EXPECT_EQ(p->at("api.alsa.path"), "velorcn_raw");
            EXPECT_EQ(p->at("object.linger"), "false");
        }
        EXPECT_EQ(sink.at("factory.name"), "api.alsa.pcm.sink");
        EXPECT_EQ(sink.at("media.class"), "Audio/Sink");
        EXPECT_EQ(source.at("factory.name"), "api.alsa.pcm.source");
        EXPECT_EQ(source.at("media.class"), "Audio/Source");
        EXPECT_EQ(sink.at("clock.name"), source.at("clock.name"));
    }
}

TEST(NodePropertiesTest, TheAlsaPeriodIsTheDevicesBlockWhenItIsKnown) {
    const auto d = device("USB\\1", "H");
    const auto known = asMap(nodeProperties(d, NodeRole::Sink, "velorcn_raw", 384));
    EXPECT_EQ(known.at("api.alsa.period-size"), "384");
    EXPECT_EQ(known.at("api.alsa.headroom"), "768");
    // Not known (the host did not answer): PipeWire's own choice.
    const auto unknown = asMap(nodeProperties(d, NodeRole::Sink, "velorcn_raw", 0));
    EXPECT_EQ(unknown.count("api.alsa.period-size"), 0u);
    EXPECT_EQ(unknown.count("api.alsa.headroom"), 0u);
}

} // namespace
} // namespace headset::pwbridge

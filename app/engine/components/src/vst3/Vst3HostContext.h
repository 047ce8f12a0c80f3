#pragma once

#include "Vst3Sdk.h"

#include <atomic>

namespace headset::components {

// What a hosted component and its controller see of the application: its
// name (host application) and the handler the controller reports edits and
// restart requests to. One per instance, reference counted (the plug-in may
// hold it until it is terminated); the instance detaches itself before it
// goes, after which calls are answered and dropped.
class Vst3HostContext : public Steinberg::Vst::IHostApplication, public Steinberg::Vst::IComponentHandler {
public:
    // Told on whatever thread the plug-in calls from.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void controllerEdited(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) = 0;
        virtual void restartRequested(Steinberg::int32 flags) = 0;
    };

    Vst3HostContext() = default;
    virtual ~Vst3HostContext() = default;

    void attach(Listener& l) { listener.store(&l); }
    void detach() { listener.store(nullptr); }

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::atomic<Listener*> listener{nullptr};
    std::atomic<Steinberg::uint32> references{1};
};

} // namespace headset::components

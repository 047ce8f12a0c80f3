/*
 * Runs a PipeWire main loop that keeps a set of headset nodes in step with the devices a watch
 * finds in the runtime directory. setUp builds the loop, context and core connection, adds signal
 * and error handlers, opens the watch and makes the nodes; run then calls deviceChanged once
 * before looping. Each time the watch's change descriptor or the host's descriptor is readable,
 * deviceChanged refreshes the watch, hands its devices to the nodes and watches the host
 * descriptor again. SIGTERM, SIGINT or the core's EPIPE error end the loop, and the nodes are
 * cleared.
 */
#include "Bridge.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace headset::pwbridge {

// PipeWire's listeners: C structs of callbacks with a hook each.
struct Bridge::Hooks {
    // Linked into the core's listener list by pw_core_add_listener; the destructor unlinks it
    // before the core disconnects.
    spa_hook coreListener{};
    pw_core_events coreEvents{};
};

namespace {

// Only quits the loop, so run returns exitCode_ unchanged (0 unless the daemon went away).
void onSignal(void* data, int) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); }

} // namespace

Bridge::Bridge(std::string runtimeDir, std::string pcm)
    : runtimeDir_(std::move(runtimeDir)), pcm_(std::move(pcm)), watch_(runtimeDir_) {}

// Order matters: nodes go while the core still exists, sources before their loop, the hook before
// the core, then context and loop; each step is guarded so a half-done setUp can be torn down.
Bridge::~Bridge() {
    nodes_.reset();
    pw_loop* loop = loop_ ? pw_main_loop_get_loop(loop_) : nullptr;
    if (loop && hostSource_) pw_loop_destroy_source(loop, hostSource_);
    if (loop && changeSource_) pw_loop_destroy_source(loop, changeSource_);
    if (hooks_) spa_hook_remove(&hooks_->coreListener);
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_main_loop_destroy(loop_);
}

bool Bridge::setUp(std::string& error) {
    loop_ = pw_main_loop_new(nullptr);
    if (!loop_) {
        error = "cannot make a PipeWire main loop";
        return false;
    }
    pw_loop* loop = pw_main_loop_get_loop(loop_);
    pw_loop_add_signal(loop, SIGTERM, onSignal, loop_);
    pw_loop_add_signal(loop, SIGINT, onSignal, loop_);
    context_ = pw_context_new(loop, nullptr, 0);
    if (!context_) {
        error = std::string("cannot make a PipeWire context: ") + std::strerror(errno);
        return false;
    }
    core_ = pw_context_connect(context_, pw_properties_new(PW_KEY_APP_NAME, "velorcn-pipewire", nullptr), 0);
    if (!core_) {
        error = std::string("cannot connect to the PipeWire daemon: ") + std::strerror(errno);
        return false;
    }
    hooks_ = std::make_unique<Hooks>();
    hooks_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    hooks_->coreEvents.error = [](void* data, uint32_t id, int, int res, const char* message) {
        auto* self = static_cast<Bridge*>(data);
        // EPIPE on the core object itself means the connection is lost, so the bridge exits with
        // 1.
        if (id == PW_ID_CORE && res == -EPIPE) {
            self->daemonGone("the PipeWire daemon went away");
            return;
        }
        // A node the daemon could not make (a missing plug-in, a PCM that
        // does not open): said once, the other devices go on.
        std::fprintf(stderr, "velorcn-pipewire: object %u: %s (%s)\n", id, message ? message : "",
                     spa_strerror(res));
    };
    pw_core_add_listener(core_, &hooks_->coreListener, &hooks_->coreEvents, this);

    // On failure the loop, context and core stay for the destructor to release.
    if (!watch_.open(error)) return false;
    changeSource_ = pw_loop_add_io(
        loop, watch_.changeDescriptor(), SPA_IO_IN, false,
        [](void* data, int, uint32_t) { static_cast<Bridge*>(data)->deviceChanged(); }, this);
    nodes_ = std::make_unique<HeadsetNodes>(core_, pcm_);
    return true;
}

void Bridge::followHostDescriptor() {
    pw_loop* loop = pw_main_loop_get_loop(loop_);
    // The watch may now hand out a different descriptor number, so the old source is dropped
    // first.
    if (hostSource_ && hostFdWatched_ != watch_.hostDescriptor()) {
        pw_loop_destroy_source(loop, hostSource_);
        hostSource_ = nullptr;
        hostFdWatched_ = -1;
    }
    // A negative descriptor means no host yet; nothing is watched until the next change.
    if (!hostSource_ && watch_.hostDescriptor() >= 0) {
        hostFdWatched_ = watch_.hostDescriptor();
        hostSource_ = pw_loop_add_io(
            loop, hostFdWatched_, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, false,
            [](void* data, int, uint32_t) { static_cast<Bridge*>(data)->deviceChanged(); }, this);
    }
}

void Bridge::deviceChanged() {
    // The host's descriptor leaves the loop before the watch may close it.
    if (hostSource_) {
        pw_loop_destroy_source(pw_main_loop_get_loop(loop_), hostSource_);
        hostSource_ = nullptr;
        hostFdWatched_ = -1;
    }
    // The nodes follow the device list only when refresh returns true.
    if (watch_.refresh()) nodes_->follow(watch_.devices());
    followHostDescriptor();
}

void Bridge::daemonGone(const char* why) {
    std::fprintf(stderr, "velorcn-pipewire: %s\n", why);
    exitCode_ = 1;
    pw_main_loop_quit(loop_);
}

int Bridge::run() {
    std::string error;
    if (!setUp(error)) {
        std::fprintf(stderr, "velorcn-pipewire: %s\n", error.c_str());
        return 1;
    }
    std::printf("velorcn-pipewire: watching %s\n", runtimeDir_.c_str());
    std::fflush(stdout);
    // Matches the nodes to the devices already present and starts watching the host's descriptor.
    deviceChanged();
    pw_main_loop_run(loop_);
    // Cleared while the core is still connected, before the destructor disconnects it.
    nodes_->clear();
    return exitCode_;
}

} // namespace headset::pwbridge

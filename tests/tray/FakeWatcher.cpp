#include "FakeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace headset::traytest {
namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
// Bounds both onBusThread and waitForRegistrations; after ten seconds they stop waiting.
constexpr auto kPatience = std::chrono::seconds(10);

// Reads the single string argument; a negative read result is returned as is, which sd-bus turns
// into an error reply, so nothing is recorded for a malformed call.
int onRegisterItem(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* service = nullptr;
    const int r = sd_bus_message_read(m, "s", &service);
    if (r < 0) return r;
    static_cast<FakeWatcher*>(userdata)->recordRegistration(service);
    return sd_bus_reply_method_return(m, "");
}

// A host registration is only acknowledged: it changes no state, so IsStatusNotifierHostRegistered
// turns true only through the constructor argument or announceHost.
int onRegisterHost(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    // One handler serves both properties: ProtocolVersion answers 0, and any other name gets the
    // host flag, read under the mutex.
    if (std::strcmp(property, "ProtocolVersion") == 0) return sd_bus_message_append(reply, "i", 0);
    return sd_bus_message_append(reply, "b", static_cast<FakeWatcher*>(userdata)->hostRegistered() ? 1 : 0);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", onRegisterItem, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", onRegisterHost, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", getProperty, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_VTABLE_END};

} // namespace

FakeWatcher::FakeWatcher(bool hostRegistered) : hostRegistered_(hostRegistered) {
    if (sd_bus_open_user(&bus_) < 0) return;
    if (sd_bus_add_object_vtable(bus_, &slot_, kPath, kName, kVtable, this) < 0) return;
    if (sd_bus_request_name(bus_, kName, 0) < 0) return;
    // Created only after the name is taken, so the descriptor exists whenever the thread runs.
    wakeFd_.reset(eventfd(0, EFD_CLOEXEC));
    up_ = true;
    thread_ = std::thread([this] { serve(); });
}

// Stops the thread first, by setting stopping_ under the lock and then waking poll, and joins it
// before the slot and bus are released, so serve never touches a freed bus.
FakeWatcher::~FakeWatcher() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        const uint64_t one = 1;
        // Adds one to the eventfd counter, which makes the pending poll return.
        [[maybe_unused]] auto n = write(wakeFd_.get(), &one, sizeof one);
        thread_.join();
    }
    wakeFd_.reset();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

void FakeWatcher::recordRegistration(const std::string& service) {
    {
        std::lock_guard lock(mutex_);
        registrations_.push_back(service);
    }
    changed_.notify_all();
}

bool FakeWatcher::hostRegistered() {
    std::lock_guard lock(mutex_);
    return hostRegistered_;
}

void FakeWatcher::serve() {
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            // stopping_ is checked only at the top of the loop, so work queued after the stop
            // request is dropped.
            if (stopping_) return;
            // The queue is taken under the lock but run outside it, because each onBusThread
            // wrapper locks mutex_ itself and std::mutex cannot be locked twice by one thread.
            work.swap(work_);
        }
        for (auto& w : work) w();
        // Handles every message already waiting; the loop ends when sd_bus_process reports nothing
        // more (0) or an error.
        while (sd_bus_process(bus_, nullptr) > 0) {}
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                         {wakeFd_.get(), POLLIN, 0}};
        poll(fds, 2, -1);
        // Reading resets the eventfd counter to zero; otherwise the descriptor stays readable and
        // poll would return at once on every turn.
        if (fds[1].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] auto n = read(wakeFd_.get(), &count, sizeof count);
        }
    }
}

void FakeWatcher::onBusThread(std::function<void()> work) {
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        // The wrapper refers to work and done by reference, so they must still exist when the bus
        // thread runs it.
        work_.push_back([&] {
            work();
            std::lock_guard inner(mutex_);
            // Set under the lock so the predicate checked by the waiting caller sees the change.
            done = true;
            changed_.notify_all();
        });
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_.get(), &one, sizeof one);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return done; });
}

bool FakeWatcher::waitForRegistrations(size_t count) {
    std::unique_lock lock(mutex_);
    // Counts every registration, repeats from the same service included.
    return changed_.wait_for(lock, kPatience, [&] { return registrations_.size() >= count; });
}

std::vector<std::string> FakeWatcher::registrations() {
    std::lock_guard lock(mutex_);
    return registrations_;
}

void FakeWatcher::announceHost() {
    // Runs on the bus thread so that the flag change and the signal do not overlap with
    // sd_bus_process, which runs on that thread. The flag is set before the signal is sent, so a
    // host that reads the property on hearing the signal already gets true.
    onBusThread([this] {
        {
            std::lock_guard lock(mutex_);
            hostRegistered_ = true;
        }
        sd_bus_emit_signal(bus_, kPath, kName, "StatusNotifierHostRegistered", "");
        // Sends the signal at once instead of waiting for the next turn of serve.
        sd_bus_flush(bus_);
    });
}

} // namespace headset::traytest

/*
 * Publishes a tray icon on the user's session bus: it takes a per-process bus name, exports the
 * item object and its menu, registers with the StatusNotifierWatcher and tracks whether a host is
 * there to show the icon. open does all setup on the calling thread, with a first blocking
 * registration, then starts a thread that processes the bus until the destructor wakes it; the
 * handlers run on that thread. Watcher and host signals drive a small chain: a new watcher owner
 * triggers registration, a successful registration triggers a query of the host property, and each
 * outcome ends in setHostPresent.
 */
#include "StatusNotifierConnection.h"

#include "platform/ThreadName.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace headset::platform {
namespace {

// The protocol's names; the watcher's well-known name, path and interface are where registration
// and host queries are sent.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
// A watcher that does not answer within this long is taken for absent; the
// program's start waits for it once.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

// Every callback in this file is registered with this as userdata.
StatusNotifierConnection& connectionOf(void* userdata) { return *static_cast<StatusNotifierConnection*>(userdata); }

// One getter serves every property in the table; appendItemProperty picks the value by the
// property's name.
int getItemProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                    sd_bus_error*) {
    return connectionOf(userdata).appendItemProperty(reply, property);
}

int readPosition(sd_bus_message* m, int32_t& x, int32_t& y) { return sd_bus_message_read(m, "ii", &x, &y); }

// The coordinates are passed on to the events, then an empty method return is sent; a malformed
// call gets the read error back.
int onActivate(sd_bus_message* m, void* userdata, sd_bus_error*) {
    int32_t x = 0, y = 0;
    const int r = readPosition(m, x, y);
    if (r < 0) return r;
    connectionOf(userdata).activated(x, y);
    return sd_bus_reply_method_return(m, "");
}

int onContextMenu(sd_bus_message* m, void* userdata, sd_bus_error*) {
    int32_t x = 0, y = 0;
    const int r = readPosition(m, x, y);
    if (r < 0) return r;
    connectionOf(userdata).contextMenuRequested(x, y);
    return sd_bus_reply_method_return(m, "");
}

// A middle click and the wheel mean nothing to this program.
int onIgnored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// Every property is marked const, so hosts may cache it and no change signals are sent for it; the
// methods are callable without privileges.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", onContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Activate", "ii", "", onActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", onIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", onIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

// NameOwnerChanged(name, old owner, new owner) for the watcher's name.
int onWatcherOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // A read failure is ignored; an empty new owner means the watcher left the bus.
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    connectionOf(userdata).watcherOwnerChanged(newOwner != nullptr && *newOwner != '\0');
    return 0;
}

int onHostRegistered(sd_bus_message*, void* userdata, sd_bus_error*) {
    connectionOf(userdata).hostRegistered();
    return 0;
}

int onHostUnregistered(sd_bus_message*, void* userdata, sd_bus_error*) {
    connectionOf(userdata).hostUnregistered();
    return 0;
}

// Any error reply counts as refusal.
int onRegistered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    connectionOf(userdata).registrationAnswered(!sd_bus_message_is_method_error(reply, nullptr));
    return 0;
}

// A watcher without the property cannot tell whether a host is there; one
// that went away meanwhile (no owner, no reply) serves none.
bool watcherLacksProperty(const sd_bus_error* error) {
    return sd_bus_error_has_name(error, SD_BUS_ERROR_UNKNOWN_PROPERTY) ||
           sd_bus_error_has_name(error, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
           sd_bus_error_has_name(error, SD_BUS_ERROR_UNKNOWN_METHOD) ||
           sd_bus_error_has_name(error, SD_BUS_ERROR_INVALID_ARGS);
}

// An answer that cannot be read, or an error of the lacking kind, leaves the state unknown, which
// counts as a host; any other error, such as ServiceUnknown, leaves known true with present 0, so
// no host.
int onHostProperty(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    int present = 0;
    bool known = true;
    if (sd_bus_message_is_method_error(reply, nullptr))
        known = !watcherLacksProperty(sd_bus_message_get_error(reply));
    else if (sd_bus_message_read(reply, "v", "b", &present) < 0)
        known = false;
    connectionOf(userdata).hostPropertyAnswered(known, present != 0);
    return 0;
}

// An empty byte vector gives an empty array, which is how a missing image is sent; otherwise one
// (width, height, bytes) entry.
int appendPixmaps(sd_bus_message* reply, int width, int height, const std::vector<uint8_t>& bytes) {
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (r >= 0 && !bytes.empty()) {
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(reply, "ii", width, height);
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

// Microseconds on the monotonic clock, the clock sd_bus_get_timeout's deadline is given in.
uint64_t monotonicNowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// r is a negative errno, hence the negation.
std::string errorText(const char* what, int r) { return std::string(what) + ": " + std::strerror(-r); }

} // namespace

// The menu's choice callback forwards to the events, checked for emptiness at each click. Pixels
// are unpacked most significant byte first, four bytes each: 0x11223344 becomes 11 22 33 44. A
// pixel count that does not match width times height leaves the bytes empty, so IconPixmap is sent
// as an empty array.
StatusNotifierConnection::StatusNotifierConnection(const StatusNotifierItem::Description& description,
                                                   const StatusNotifierItem::Events& events)
    : description_(description), events_(events), menu_(description.menu, [this](int id) {
          if (events_.menuEntryChosen) events_.menuEntryChosen(id);
      }) {
    // The product is taken in size_t so large dimensions do not overflow int.
    const size_t pixels = static_cast<size_t>(description.iconWidth) * static_cast<size_t>(description.iconHeight);
    if (description.iconWidth > 0 && description.iconHeight > 0 && description.iconPixels.size() == pixels) {
        iconBytes_.reserve(pixels * 4);
        for (uint32_t p : description.iconPixels)
            for (int shift = 24; shift >= 0; shift -= 8) iconBytes_.push_back(static_cast<uint8_t>(p >> shift));
    }
}

// The thread is stopped first, so no handler runs while the slots and the bus are released; the
// bus is flushed so queued messages still go out before it closes.
StatusNotifierConnection::~StatusNotifierConnection() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_.get(), &one, sizeof one);
        thread_.join();
    }
    wakeFd_.reset();
    sd_bus_slot_unref(hostCall_);
    sd_bus_slot_unref(registerCall_);
    sd_bus_slot_unref(hostUnregisteredMatch_);
    sd_bus_slot_unref(hostRegisteredMatch_);
    sd_bus_slot_unref(ownerMatch_);
    sd_bus_slot_unref(itemSlot_);
    sd_bus_flush_close_unref(bus_);
}

// Returns 0, or a negative errno with error filled in; handlers and matches are set up before the
// watcher first hears of the item.
int StatusNotifierConnection::open(std::string& error) {
    int r = sd_bus_open_user(&bus_);
    if (r < 0) {
        error = errorText("no session bus", r);
        return r;
    }
    // The timeout covers the blocking calls below as well as the asynchronous ones.
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
    // The name hosts know an item by: the protocol's prefix, then what makes
    // it unique on this bus.
    name_ = std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-1";
    // Flags 0: no queueing and no replacing, so a name already owned makes open fail.
    if ((r = sd_bus_request_name(bus_, name_.c_str(), 0)) < 0) {
        error = errorText("bus name", r);
        return r;
    }
    if ((r = sd_bus_add_object_vtable(bus_, &itemSlot_, StatusNotifierItem::itemPath, kItemInterface, kItemVtable,
                                      this)) < 0 ||
        (r = menu_.exportOn(bus_, StatusNotifierItem::menuPath)) < 0) {
        error = errorText("exporting the item", r);
        return r;
    }
    // Heard before registering, so a watcher that comes up meanwhile is not missed.
    const std::string ownerRule = std::string(
                                      "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',"
                                      "arg0='") +
                                  kWatcherName + "'";
    if ((r = sd_bus_add_match(bus_, &ownerMatch_, ownerRule.c_str(), onWatcherOwnerChanged, this)) < 0 ||
        (r = sd_bus_match_signal(bus_, &hostRegisteredMatch_, kWatcherName, kWatcherPath, kWatcherInterface,
                                 "StatusNotifierHostRegistered", onHostRegistered, this)) < 0 ||
        (r = sd_bus_match_signal(bus_, &hostUnregisteredMatch_, kWatcherName, kWatcherPath, kWatcherInterface,
                                 "StatusNotifierHostUnregistered", onHostUnregistered, this)) < 0) {
        error = errorText("watching the watcher", r);
        return r;
    }

    // The first answer is awaited here, so the caller knows at once whether
    // a host shows the icon.
    sd_bus_error callError = SD_BUS_ERROR_NULL;
    // Only whether the call succeeded matters, so the error detail is freed unread; on failure the
    // host check is skipped.
    r = sd_bus_call_method(bus_, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
                           &callError, nullptr, "s", name_.c_str());
    sd_bus_error_free(&callError);
    if (r >= 0) {
        int present = 0;
        const int p = sd_bus_get_property_trivial(bus_, kWatcherName, kWatcherPath, kWatcherInterface,
                                                  "IsStatusNotifierHostRegistered", &callError, 'b', &present);
        // A watcher that cannot tell is taken at its word that it serves a host.
        hostPresent_ = p < 0 ? watcherLacksProperty(&callError) : present != 0;
        sd_bus_error_free(&callError);
    }

    wakeFd_.reset(eventfd(0, EFD_CLOEXEC));
    if (!wakeFd_) {
        error = errorText("wake-up event", -errno);
        return -errno;
    }
    // Started last: until here the bus is used only from the calling thread.
    thread_ = std::thread([this] { serve(); });
    nameThread(thread_, "tray d-bus");
    return 0;
}

void StatusNotifierConnection::serve() {
    for (;;) {
        int r = 0;
        // sd_bus_process returns positive while work remains, 0 when idle and negative when the
        // connection is lost.
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {}
        if (r < 0) {
            // The bus went away (the session ends): no host can show the
            // icon any more; wait only for the end.
            setHostPresent(false);
            pollfd wake{wakeFd_.get(), POLLIN, 0};
            while (poll(&wake, 1, -1) < 0 && errno == EINTR) {}
            return;
        }
        // No timeout unless a call of ours awaits its answer.
        uint64_t until = UINT64_MAX;
        int timeoutMs = -1;
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
            const uint64_t now = monotonicNowUs();
            // Rounded up so the poll does not wake just before the deadline and spin: 1500 µs left
            // gives 2 ms; a past deadline gives 0.
            timeoutMs = until > now ? static_cast<int>((until - now + 999) / 1000) : 0;
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                         {wakeFd_.get(), POLLIN, 0}};
        // A poll failure other than an interruption ends the thread.
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}

// Each value has the type the table declares for that name; every name not matched here is a
// string property.
int StatusNotifierConnection::appendItemProperty(sd_bus_message* reply, const char* property) const {
    const auto is = [property](const char* name) { return std::strcmp(property, name) == 0; };
    if (is("Category")) return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (is("Id")) return sd_bus_message_append(reply, "s", description_.id.c_str());
    if (is("Title")) return sd_bus_message_append(reply, "s", description_.title.c_str());
    if (is("Status")) return sd_bus_message_append(reply, "s", "Active");
    // 0: no window is tied to the item.
    if (is("WindowId")) return sd_bus_message_append(reply, "i", 0);
    if (is("IconName")) return sd_bus_message_append(reply, "s", description_.iconName.c_str());
    if (is("IconPixmap")) return appendPixmaps(reply, description_.iconWidth, description_.iconHeight, iconBytes_);
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return appendPixmaps(reply, 0, 0, {});
    if (is("ToolTip")) {
        // The tooltip struct: empty icon name, no images, the description's tooltip as title and
        // an empty body.
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) r = sd_bus_message_append(reply, "s", "");
        if (r >= 0) r = appendPixmaps(reply, 0, 0, {});
        if (r >= 0) r = sd_bus_message_append(reply, "ss", description_.tooltip.c_str(), "");
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }
    // false, so a primary click is reported through Activate rather than treated as a menu
    // request.
    if (is("ItemIsMenu")) return sd_bus_message_append(reply, "b", 0);
    if (is("Menu")) return sd_bus_message_append(reply, "o", StatusNotifierItem::menuPath);
    // IconThemePath and the overlay and attention names: none.
    return sd_bus_message_append(reply, "s", "");
}

void StatusNotifierConnection::activated(int x, int y) const {
    if (events_.activated) events_.activated(x, y);
}

void StatusNotifierConnection::contextMenuRequested(int x, int y) const {
    if (events_.contextMenuRequested) events_.contextMenuRequested(x, y);
}

void StatusNotifierConnection::registerAsync() {
    // Dropping the slot of an earlier call still pending cancels its callback, so only the latest
    // registration is answered.
    registerCall_ = sd_bus_slot_unref(registerCall_);
    // A call that cannot even be sent means no watcher will show the icon.
    if (sd_bus_call_method_async(bus_, &registerCall_, kWatcherName, kWatcherPath, kWatcherInterface,
                                 "RegisterStatusNotifierItem", onRegistered, this, "s", name_.c_str()) < 0)
        setHostPresent(false);
}

void StatusNotifierConnection::askForHostAsync() {
    hostCall_ = sd_bus_slot_unref(hostCall_);
    // The watcher's property is read through the standard Properties interface; a call that cannot
    // be sent counts as a host, matching open's rule for a watcher that cannot tell.
    if (sd_bus_call_method_async(bus_, &hostCall_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                                 "Get", onHostProperty, this, "ss", kWatcherInterface,
                                 "IsStatusNotifierHostRegistered") < 0)
        setHostPresent(true);
}

// A new watcher knows nothing of us (the panel restarted, or one started
// after the program): register again.
void StatusNotifierConnection::watcherOwnerChanged(bool present) {
    if (present)
        registerAsync();
    else
        setHostPresent(false);
}

// A refused registration means no host will show this item.
void StatusNotifierConnection::registrationAnswered(bool registered) {
    if (registered)
        askForHostAsync();
    else
        setHostPresent(false);
}

// Example: known false gives true whatever present is; known true with present false gives false.
void StatusNotifierConnection::hostPropertyAnswered(bool known, bool present) { setHostPresent(!known || present); }

void StatusNotifierConnection::hostRegistered() { setHostPresent(true); }

// One host leaving may leave others, so the watcher is asked rather than presence cleared.
void StatusNotifierConnection::hostUnregistered() { askForHostAsync(); }

void StatusNotifierConnection::setHostPresent(bool present) {
    // exchange fires the event only on a real change: two reports of no host in a row raise one
    // event.
    if (hostPresent_.exchange(present) != present && events_.hostPresenceChanged) events_.hostPresenceChanged(present);
}

} // namespace headset::platform

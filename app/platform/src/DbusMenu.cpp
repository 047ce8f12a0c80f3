/*
 * Serves a flat menu on D-Bus through sd-bus under the com.canonical.dbusmenu interface. exportOn
 * registers a vtable whose handlers receive the DbusMenu as userdata. Root item 0 has every entry
 * as a leaf child, and entries are found by id with a linear search. Layout and property queries
 * build their replies with appendLayout, appendProperties and appendProperty, and a clicked event
 * on a known entry calls onChosen_ with its id. The layout revision stays 1, and AboutToShow
 * always answers that nothing needs updating.
 */
#include "DbusMenu.h"

#include <cerrno>
#include <cstring>

namespace headset::platform {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr uint32_t kLayoutRevision = 1; // the menu never changes
constexpr int kRootId = 0;

// Valid only while the exported DbusMenu is alive; releasing the slot in its destructor ends the
// callbacks.
DbusMenu& menuOf(void* userdata) { return *static_cast<DbusMenu*>(userdata); }

// An empty list of property names asks for all of them.
bool wanted(char** names, const char* name) {
    if (names == nullptr || names[0] == nullptr) return true;
    for (char** n = names; *n != nullptr; ++n)
        if (std::strcmp(*n, name) == 0) return true;
    return false;
}

// In dbusmenu labels an underscore marks the mnemonic; a literal one is doubled.
std::string escapedLabel(const std::string& label) {
    std::string text;
    for (char c : label) {
        // Example: Mute_All becomes Mute__All.
        if (c == '_') text += '_';
        text += c;
    }
    return text;
}

// Appends one {sv} dictionary entry. Only type[0] is looked at: 's' takes a C string, and anything
// else reads value as an int holding a boolean.
int appendEntry(sd_bus_message* m, const char* name, const char* type, const void* value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", name);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
    if (r >= 0) {
        if (type[0] == 's')
            r = sd_bus_message_append(m, "s", static_cast<const char*>(value));
        else
            r = sd_bus_message_append(m, "b", *static_cast<const int*>(value));
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Frees the strings and the array that sd_bus_message_read_strv allocated.
void freeNames(char** names) {
    if (names == nullptr) return;
    for (char** n = names; *n != nullptr; ++n) std::free(*n);
    std::free(names);
}

struct NameList {
    char** names = nullptr;
    // Frees the names on every return path of a handler.
    ~NameList() { freeNames(names); }
};

int noSuchItem(sd_bus_error* error, int id) {
    return sd_bus_error_setf(error, "com.canonical.dbusmenu.Error.NoSuchItem", "no menu item %d", id);
}

// GetLayout(parentId, recursionDepth, propertyNames) -> (revision, layout)
int onGetLayout(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int32_t parent = 0, depth = 0;
    NameList names;
    int r = sd_bus_message_read(m, "ii", &parent, &depth);
    if (r >= 0) r = sd_bus_message_read_strv(m, &names.names);
    if (r < 0) return r;
    const DbusMenu& menu = menuOf(userdata);
    // An unknown parent is answered with NoSuchItem rather than an empty layout.
    if (!menu.exists(parent)) return noSuchItem(error, parent);
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = sd_bus_message_append(reply, "u", kLayoutRevision);
    if (r >= 0) r = menu.appendLayout(reply, parent, depth, names.names);
    // A null bus sends on the bus the message came from.
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    // Releases the reply on every path, including a failed build.
    sd_bus_message_unref(reply);
    return r;
}

// GetGroupProperties(ids, propertyNames) -> a(ia{sv}); no ids means all items.
int onGetGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const DbusMenu& menu = menuOf(userdata);
    const int32_t* ids = nullptr;
    size_t size = 0;
    int r = sd_bus_message_read_array(m, 'i', reinterpret_cast<const void**>(&ids), &size);
    // size counts bytes, hence the division: 12 bytes give 3 ids.
    std::vector<int32_t> wantedIds(ids, ids + size / sizeof(int32_t));
    NameList names;
    if (r >= 0) r = sd_bus_message_read_strv(m, &names.names);
    if (r < 0) return r;
    // menu.ids() puts the root first, then each entry.
    if (wantedIds.empty()) wantedIds = menu.ids();
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (int32_t id : wantedIds) {
        // Unknown ids are left out of the reply; after an error the remaining ids are skipped.
        if (r < 0 || !menu.exists(id)) continue;
        r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (r >= 0) r = sd_bus_message_append(reply, "i", id);
        if (r >= 0) r = menu.appendProperties(reply, id, names.names);
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// GetProperty(id, name) -> v
int onGetProperty(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int32_t id = 0;
    const char* name = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &name);
    if (r < 0) return r;
    const DbusMenu& menu = menuOf(userdata);
    if (!menu.exists(id)) return noSuchItem(error, id);
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) r = menu.appendProperty(reply, id, name);
    // appendProperty returns -ENOENT before appending anything; the reply is then dropped and a
    // NoSuchProperty error is sent instead.
    if (r == -ENOENT)
        r = sd_bus_error_setf(error, "com.canonical.dbusmenu.Error.NoSuchProperty", "%s", name);
    else if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// Event(id, eventId, data, timestamp)
int onEvent(sd_bus_message* m, void* userdata, sd_bus_error*) {
    int32_t id = 0;
    const char* eventId = nullptr;
    const int r = sd_bus_message_read(m, "is", &id, &eventId);
    if (r < 0) return r;
    // Unknown ids are ignored inside event, and the call is answered either way.
    menuOf(userdata).event(id, eventId);
    return sd_bus_reply_method_return(m, "");
}

// EventGroup(a(isvu)) -> ai (the ids that do not exist)
int onEventGroup(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const DbusMenu& menu = menuOf(userdata);
    std::vector<int32_t> unknown;
    int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
    while (r >= 0) {
        r = sd_bus_message_enter_container(m, 'r', "isvu");
        // 0 means the array is used up; a negative value is an error returned below.
        if (r <= 0) break;
        int32_t id = 0;
        const char* eventId = nullptr;
        r = sd_bus_message_read(m, "is", &id, &eventId);
        // The event data and timestamp are not used.
        if (r >= 0) r = sd_bus_message_skip(m, "vu");
        if (r >= 0) r = sd_bus_message_exit_container(m);
        if (r < 0) break;
        if (menu.exists(id))
            menu.event(id, eventId);
        else
            unknown.push_back(id);
    }
    if (r < 0) return r;
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(m, &reply);
    // Only ids that matched no item come back; an empty vector gives an empty array.
    if (r >= 0) r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(int32_t));
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// AboutToShow(id) -> needUpdate: the menu never needs one.
int onAboutToShow(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }

// AboutToShowGroup(ids) -> (updatesNeeded, idErrors)
int onAboutToShowGroup(sd_bus_message* m, void*, sd_bus_error*) {
    // Two empty arrays, each given a count of 0.
    return sd_bus_reply_method_return(m, "aiai", 0, 0);
}

int getMenuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    if (std::strcmp(property, "Version") == 0) return sd_bus_message_append(reply, "u", 3u);
    if (std::strcmp(property, "TextDirection") == 0) return sd_bus_message_append(reply, "s", "ltr");
    if (std::strcmp(property, "Status") == 0) return sd_bus_message_append(reply, "s", "normal");
    // A count of 0 gives an empty string array.
    if (std::strcmp(property, "IconThemePath") == 0) return sd_bus_message_append(reply, "as", 0);
    // Reached only for a property name missing from the vtable.
    return -ENOENT;
}

// Methods carry SD_BUS_VTABLE_UNPRIVILEGED so unprivileged callers may call them; properties are
// constant, so no change signal is sent for them.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", onGetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", onGetGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", onGetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", onEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", onEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", onAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", onAboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

} // namespace

DbusMenu::DbusMenu(const Entries& entries, std::function<void(int)> onChosen)
    : entries_(entries), onChosen_(std::move(onChosen)) {}

DbusMenu::~DbusMenu() { sd_bus_slot_unref(slot_); }

int DbusMenu::exportOn(sd_bus* bus, const char* path) {
    // slot_ keeps the export alive until the destructor unrefs it.
    return sd_bus_add_object_vtable(bus, &slot_, path, kInterface, kMenuVtable, this);
}

const StatusNotifierItem::MenuEntry* DbusMenu::find(int id) const {
    for (const auto& entry : entries_)
        if (entry.id == id) return &entry;
    return nullptr;
}

std::vector<int32_t> DbusMenu::ids() const {
    // The root comes first, then the entries in their stored order.
    std::vector<int32_t> all{kRootId};
    for (const auto& entry : entries_) all.push_back(entry.id);
    return all;
}

bool DbusMenu::exists(int id) const { return id == kRootId || find(id) != nullptr; }

void DbusMenu::event(int id, const std::string& eventId) const {
    // Only clicked events on existing entries reach onChosen_; any other event does nothing.
    if (eventId == "clicked" && find(id) != nullptr && onChosen_) onChosen_(id);
}

int DbusMenu::appendProperties(sd_bus_message* reply, int id, char** names) const {
    // Static so that appendEntry can take its address.
    static const int yes = 1;
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    // The root has only children-display; an id matching nothing gets an empty dictionary.
    if (id == kRootId) {
        if (r >= 0 && wanted(names, "children-display")) r = appendEntry(reply, "children-display", "s", "submenu");
    } else if (const auto* entry = find(id)) {
        const std::string label = escapedLabel(entry->label);
        if (r >= 0 && wanted(names, "type")) r = appendEntry(reply, "type", "s", "standard");
        if (r >= 0 && wanted(names, "label")) r = appendEntry(reply, "label", "s", label.c_str());
        if (r >= 0 && wanted(names, "enabled")) r = appendEntry(reply, "enabled", "b", &yes);
        if (r >= 0 && wanted(names, "visible")) r = appendEntry(reply, "visible", "b", &yes);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int DbusMenu::appendProperty(sd_bus_message* reply, int id, const std::string& name) const {
    static const int yes = 1;
    if (id == kRootId) {
        // Appends a variant holding a string.
        if (name == "children-display") return sd_bus_message_append(reply, "v", "s", "submenu");
        return -ENOENT;
    }
    const auto* entry = find(id);
    if (entry == nullptr) return -ENOENT;
    if (name == "type") return sd_bus_message_append(reply, "v", "s", "standard");
    if (name == "label") return sd_bus_message_append(reply, "v", "s", escapedLabel(entry->label).c_str());
    // Every entry reports enabled and visible as true.
    if (name == "enabled" || name == "visible") return sd_bus_message_append(reply, "v", "b", yes);
    return -ENOENT;
}

// (id, properties, children): the root's children are the entries, each as
// a variant holding its own (id, properties, no children). A depth of 0
// asks for the item alone, -1 for everything under it.
int DbusMenu::appendLayout(sd_bus_message* reply, int id, int depth, char** names) const {
    // The struct and the av array opened here are closed at the end, even when no children go in.
    int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(reply, "i", id);
    if (r >= 0) r = appendProperties(reply, id, names);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "v");
    // Any depth but 0, including -1 and 1, lists the entries; each is laid out with depth 0, so
    // the layout is never deeper than one level.
    if (id == kRootId && depth != 0) {
        for (const auto& entry : entries_) {
            if (r < 0) break;
            // Each child sits inside a variant of the full struct type.
            r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            if (r >= 0) r = appendLayout(reply, entry.id, 0, names);
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

} // namespace headset::platform

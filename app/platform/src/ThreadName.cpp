#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace headset::platform {

void nameThread(std::thread& thread, const char* name) {
    if (!thread.joinable() || name == nullptr) return;
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(thread.native_handle(), shortName); // a name the system refuses changes nothing
}

} // namespace headset::platform

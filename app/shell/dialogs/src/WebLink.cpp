#include "dialogs/WebLink.h"

#include "platform/DebugOutput.h"
#include "platform/WebAddress.h"

namespace headset::dialogs {

void WebLink::clicked() {
    const auto address = getURL().toString(true);
    // An empty link does nothing, as an unset address should.
    if (address.isEmpty()) {
        lastError_ = {};
        return;
    }
    lastError_ = juce::String(platform::openWebAddress(address.toStdString()));
    if (lastError_.isNotEmpty()) platform::debugOutput(("link: " + lastError_).toRawUTF8());
}

} // namespace headset::dialogs

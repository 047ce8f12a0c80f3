/*
 * Holds a StatusNotifierConnection only after a successful start; before that, or after a failed
 * start, hostPresent reports false and busName is empty.
 */
#include "platform/StatusNotifierItem.h"

#include "StatusNotifierConnection.h"

namespace headset::platform {

StatusNotifierItem::StatusNotifierItem(Description description, Events events)
    : description_(std::move(description)), events_(std::move(events)) {}

StatusNotifierItem::~StatusNotifierItem() = default;

bool StatusNotifierItem::start() {
    if (connection_ != nullptr) return true;
    error_.clear();
    auto connection = std::make_unique<StatusNotifierConnection>(description_, events_);
    // On failure the half-opened connection is destroyed here and connection_ stays null, so a
    // later start tries again, while error_ keeps the reason.
    if (connection->open(error_) < 0) return false;
    connection_ = std::move(connection);
    return true;
}

bool StatusNotifierItem::hostPresent() const { return connection_ != nullptr && connection_->hostPresent(); }

std::string StatusNotifierItem::busName() const { return connection_ != nullptr ? connection_->busName() : std::string(); }

} // namespace headset::platform

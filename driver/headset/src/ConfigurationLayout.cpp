/*
 * Turns a configuration descriptor's raw bytes into a table of interfaces, their alternate
 * settings and each setting's endpoints, so endpoint limits can be looked up by interface and
 * alternate number. parse walks the descriptors in order, and the most recent interface descriptor
 * decides which alternate setting later endpoint descriptors join. findInterface and findAlternate
 * search linearly over what parse stored.
 */
#include "headset/ConfigurationLayout.h"

namespace headset::softheadset {

namespace {
// Descriptor fields are little-endian, so p[0] is the low byte.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

bool ConfigurationLayout::parse(const uint8_t* bytes, size_t length, std::string& error) {
    *this = ConfigurationLayout();
    if (bytes == nullptr || length < 9 || bytes[0] != 9 || bytes[1] != kernel::usb::kDescriptorConfiguration) {
        error = "not a configuration descriptor";
        return false;
    }
    // wTotalLength must match the buffer exactly, so a longer or shorter buffer is refused rather
    // than parsed in part.
    if (le16(bytes + 2) != length) {
        error = "wTotalLength " + std::to_string(le16(bytes + 2)) + " differs from the " + std::to_string(length) +
                " bytes given";
        return false;
    }
    const uint8_t declaredInterfaces = bytes[4];
    configurationValue_ = bytes[5];

    Alternate* current = nullptr;
    // Each descriptor starts with its length and type bytes, and pos advances by that length, so
    // class-specific and other unknown types are skipped whole.
    for (size_t pos = 9; pos < length;) {
        const uint8_t len = bytes[pos];
        // A length under 2 would not step past the header, and a length of 0 would loop forever;
        // pos + len > length keeps every read inside the buffer.
        if (len < 2 || pos + len > length) {
            error = "descriptor at offset " + std::to_string(pos) + " has a bad length";
            return false;
        }
        const uint8_t type = bytes[pos + 1];
        if (type == kernel::usb::kDescriptorInterface) {
            if (len < 9) {
                error = "interface descriptor shorter than 9 bytes";
                return false;
            }
            const uint8_t number = bytes[pos + 2];
            // A repeated interface number, which adds another alternate setting, reuses its entry.
            // The const_cast only touches this object's own array.
            Interface* itf = const_cast<Interface*>(findInterface(number));
            if (itf == nullptr) {
                if (interfaceCount_ == kMaxInterfaces) {
                    error = "too many interfaces";
                    return false;
                }
                itf = &interfaces_[interfaceCount_++];
                itf->number = number;
            }
            // Duplicate alternate numbers are refused because findAlternate would only ever return
            // the first one.
            if (itf->alternateCount == kMaxAlternates || findAlternate(number, bytes[pos + 3]) != nullptr) {
                error = "too many or repeated alternate settings on interface " + std::to_string(number);
                return false;
            }
            current = &itf->alternates[itf->alternateCount++];
            current->number = bytes[pos + 3];
            if (bytes[pos + 4] > kernel::kMaxPipesPerInterface) {
                error = "too many endpoints";
                return false;
            }
        } else if (type == kernel::usb::kDescriptorEndpoint) {
            // An endpoint that comes before any interface descriptor has no setting to belong to.
            if (len < 7 || current == nullptr || current->endpointCount == kernel::kMaxPipesPerInterface) {
                error = "endpoint descriptor out of place or too short";
                return false;
            }
            kernel::UsbPipeInfo& ep = current->endpoints[current->endpointCount++];
            ep.endpointAddress = bytes[pos + 2];
            // The low two bits of bmAttributes give the transfer type: 0 control, 1 isochronous, 2
            // bulk, 3 interrupt.
            ep.type = static_cast<kernel::UsbEndpointType>(bytes[pos + 3] & 0x03);
            // Only the low 11 bits give the size, because bits 11 and 12 count extra transactions
            // per microframe. For example, 0x08C0 reads as 192.
            ep.maximumPacketSize = le16(bytes + pos + 4) & 0x07FF;
            ep.interval = bytes[pos + 6];
        }
        pos += len;
    }
    // Interfaces are counted by distinct number, so alternate settings do not inflate the count.
    if (interfaceCount_ != declaredInterfaces) {
        error = "bNumInterfaces " + std::to_string(declaredInterfaces) + " but " + std::to_string(interfaceCount_) +
                " interfaces found";
        return false;
    }
    return true;
}

const ConfigurationLayout::Interface* ConfigurationLayout::findInterface(uint8_t number) const {
    for (uint32_t i = 0; i < interfaceCount_; ++i) {
        if (interfaces_[i].number == number) return &interfaces_[i];
    }
    return nullptr;
}

const ConfigurationLayout::Alternate* ConfigurationLayout::findAlternate(uint8_t interfaceNumber,
                                                                         uint8_t alternate) const {
    const Interface* itf = findInterface(interfaceNumber);
    if (itf == nullptr) return nullptr;
    for (uint32_t i = 0; i < itf->alternateCount; ++i) {
        if (itf->alternates[i].number == alternate) return &itf->alternates[i];
    }
    return nullptr;
}

} // namespace headset::softheadset

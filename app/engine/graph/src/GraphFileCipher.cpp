/*
 * Turns a graph document's text into BlowFish-encrypted bytes and back, using the key's bytes.
 * Each method returns an empty result instead when the key is invalid or the cipher reports a
 * failure. Encryption stores the text together with its terminating zero, so decryption cuts the
 * plaintext at the first zero byte it finds.
 */
#include "graph/GraphFileCipher.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace headset::graph {

juce::MemoryBlock GraphFileCipher::encrypt(const juce::String& documentText) const {
    if (!key.isValid())
        return {};
    const auto* utf8 = documentText.toRawUTF8();
    const size_t plainBytes = std::strlen(utf8) + 1; // with the terminating zero
    // The 64 extra bytes give the cipher room for its padding past the end of the text.
    juce::MemoryBlock buffer(plainBytes + 64, true); // room for the padding
    std::memcpy(buffer.getData(), utf8, plainBytes);
    juce::BlowFish cipher(key.data().getData(), int(key.data().getSize()));
    const int written = cipher.encrypt(buffer.getData(), plainBytes, buffer.getSize());
    if (written <= 0)
        return {};
    buffer.setSize(size_t(written));
    return buffer;
}

std::optional<juce::MemoryBlock> GraphFileCipher::decrypt(const juce::MemoryBlock& fileBytes) const {
    // BlowFish works on 8-byte blocks, so a file whose size is not a whole multiple of 8 cannot be
    // ciphertext and is refused before decrypting.
    if (!key.isValid() || fileBytes.getSize() == 0 || fileBytes.getSize() % 8 != 0)
        return std::nullopt;
    juce::MemoryBlock plain(fileBytes);
    juce::BlowFish cipher(key.data().getData(), int(key.data().getSize()));
    const int length = cipher.decrypt(plain.getData(), plain.getSize());
    if (length < 0)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(plain.getData());
    // Example: "<A/>" was stored as 5 bytes with its zero, so decrypt yields length 5, the zero
    // sits at index 4, and 4 text bytes are kept. When there is no zero, the whole decrypted
    // length is kept.
    const auto* end = static_cast<const char*>(std::memchr(bytes, 0, size_t(length)));
    const size_t textBytes = end != nullptr ? size_t(end - bytes) : size_t(length);
    plain.setSize(textBytes);
    return plain;
}

} // namespace headset::graph

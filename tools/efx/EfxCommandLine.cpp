/*
 * Reads the words once, sorting them into options and plain words; the first plain word becomes
 * the command and the rest its arguments. Parsing stops at the first usage error, returning with
 * only error meaningful.
 */
#include "EfxCommandLine.h"

namespace headset::efx {

EfxCommandLine EfxCommandLine::parse(const juce::StringArray& words) {
    EfxCommandLine line;
    juce::StringArray plain;
    bool optionsEnded = false;
    for (int i = 0; i < words.size(); ++i) {
        const auto& word = words[i];
        // A lone "-" counts as plain, as does every word after "--".
        if (optionsEnded || !word.startsWith("-") || word == "-") {
            plain.add(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            line.help = true;
            continue;
        }
        const auto name = word.upToFirstOccurrenceOf("=", false, false);
        // Only these two options take a value; any other dash word is an error.
        juce::String* target = name == "--key-file" ? &line.keyFile : name == "--app-dir" ? &line.appDir
                                                                                          : nullptr;
        if (target == nullptr) {
            line.error = "unknown option " + word;
            return line;
        }
        juce::String value;
        // "--key-file=a" gives "a"; "--key-file a" takes and skips the next word; "--key-file=" or
        // a trailing "--key-file" leaves the value empty.
        if (word.containsChar('='))
            value = word.fromFirstOccurrenceOf("=", false, false);
        else if (i + 1 < words.size())
            value = words[++i];
        if (value.isEmpty()) {
            line.error = name + " needs a value";
            return line;
        }
        // Repeating an option with the same value is accepted; a different value is an error.
        if (target->isNotEmpty() && *target != value) {
            line.error = name + " given twice";
            return line;
        }
        *target = value;
    }
    if (!plain.isEmpty()) {
        line.command = plain[0];
        plain.remove(0);
        line.arguments = plain;
    }
    return line;
}

} // namespace headset::efx

/*
 * Chooses the preset file for a device and reads its XML into an EqPresetTable row by row.
 * presetFileFor looks the product up in a small table, but only when the vendor matches.
 * readPresets works on an already parsed document. loadPresetFile adds the parsing and turns the
 * problem list into one message, which is empty on full success.
 */
#include "eq/EqPresetFile.h"

#include "protocol/ProductIds.h"
#include "shell/DataFiles.h"
#include "shell/XmlText.h"

namespace headset::eq {
namespace {

struct ModelFile {
    uint16_t productId;
    const char* file;
};

// Three products of the K2 model share one file; any product not in this list falls back to the
// default file.
const ModelFile kModelFiles[] = {
    {protocol::kProductK1, "setting/eqk1.xml"},
    {protocol::kProductK2, "setting/eqk2.xml"},
    {protocol::kProductK2b, "setting/eqk2.xml"},
    {protocol::kProductK2c, "setting/eqk2.xml"},
    {protocol::kProductK3, "setting/eqk3.xml"},
    {protocol::kProductK4, "setting/eqk4.xml"},
};

} // namespace

juce::String presetFileFor(uint32_t vendorId, uint32_t productId) {
    // The vendor is checked first, so a matching product id from another vendor still gets the
    // default file.
    if (vendorId != protocol::kMakerVendorId) return defaultPresetFile;
    for (const auto& model : kModelFiles) {
        if (model.productId == productId) return model.file;
    }
    return defaultPresetFile;
}

juce::String readPresets(const juce::XmlElement& document, EqPresetTable& table) {
    juce::StringArray problems;
    for (int row = 0; row < EqPresetTable::rowCount; ++row) {
        // Built with an explicit length because a string_view need not end in a terminator.
        const juce::String name(EqPresetTable::rowNames[static_cast<size_t>(row)].data(),
                                EqPresetTable::rowNames[static_cast<size_t>(row)].size());
        const auto* element = shell::firstChildNamed(document, name);
        if (element == nullptr) {
            problems.add("no \"" + name + "\" preset");
            continue;
        }
        const juce::StringArray texts = shell::childTexts(*element);
        if (texts.size() < EqPresetTable::bandCount) {
            // For example, a "pro" element with 12 children adds the problem "pro" has 12 of 15
            // bands and leaves row 1 as it was.
            problems.add("\"" + name + "\" has " + juce::String(texts.size()) + " of 15 bands");
            continue;
        }
        for (int band = 0; band < EqPresetTable::bandCount; ++band)
            table.rows[static_cast<size_t>(row)][static_cast<size_t>(band)] = shell::leadingInteger(texts[band]);
    }
    return problems.joinIntoString("; ");
}

juce::String loadPresetFile(const juce::String& relativePath, EqPresetTable& table) {
    const auto document = shell::parseDataXml(relativePath);
    if (document == nullptr) return relativePath + ": missing or not well-formed XML; presets unchanged";
    const juce::String problems = readPresets(*document, table);
    if (problems.isEmpty()) return {};
    return relativePath + ": " + problems + " (those presets unchanged)";
}

} // namespace headset::eq

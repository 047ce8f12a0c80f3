#include "shell/LanguageTables.h"

#include "shell/DataFiles.h"
#include "shell/XmlText.h"

namespace headset::shell {
namespace {

constexpr const char* kDefaultTag = "default";

// Stores number as the text of element, whatever it held before: the first
// text node is replaced, and a "default" holding no text or only elements
// gets a text node of its own, so the choice is never silently dropped.
void storeNumber(juce::XmlElement& element, int number) {
    auto* first = element.getFirstChildElement();
    if (first != nullptr && first->isTextElement()) {
        first->setText(juce::String(number));
        return;
    }
    element.deleteAllChildElements();
    element.addTextElement(juce::String(number));
}

} // namespace

void LanguageTables::load() {
    chinese_.clear();
    english_.clear();
    if (const auto texts = parseDataXml(textsFile)) {
        if (const auto* list = firstChildNamed(*texts, "chinese")) chinese_ = childTexts(*list);
        if (const auto* list = firstChildNamed(*texts, "english")) english_ = childTexts(*list);
    }

    active_ = chinese;
    if (const auto choice = parseDataXml(choiceFile)) {
        if (const auto* element = firstChildNamed(*choice, kDefaultTag)) active_ = leadingInteger(element->getAllSubText());
    }
}

juce::String LanguageTables::text(int index) const {
    const juce::StringArray& list = active_ == english ? english_ : chinese_;
    return list[index];
}

bool LanguageTables::setLanguage(int number) {
    active_ = number;

    const juce::File existing = dataFileToRead(choiceFile);
    std::unique_ptr<juce::XmlElement> document = existing.existsAsFile() ? juce::XmlDocument::parse(existing) : nullptr;
    if (document == nullptr) {
        if (existing.existsAsFile())
            existing.copyFileTo(dataFileToWrite(juce::String(choiceFile) + ".damaged"));
        document = std::make_unique<juce::XmlElement>("language");
    }

    juce::XmlElement* element = nullptr;
    for (auto* child : document->getChildIterator()) {
        if (!child->isTextElement() && child->getTagName().equalsIgnoreCase(kDefaultTag)) {
            element = child;
            break;
        }
    }
    if (element == nullptr) element = document->createNewChildElement(kDefaultTag);
    storeNumber(*element, number);

    return document->writeTo(dataFileToWrite(choiceFile));
}

} // namespace headset::shell

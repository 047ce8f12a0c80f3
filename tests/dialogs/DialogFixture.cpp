/*
 * Builds a scratch environment for each dialog test and drives a modal dialog from inside its own
 * loop. The constructor points XDG_CONFIG_HOME at a fresh temporary folder. It then installs the
 * shipped language texts into the scratch data folder, links the built images into it, sets the
 * interface typeface and selects language 1. The destructor sets the variable back to the value
 * read at construction (empty if it was unset) and deletes the folder. runScripted queues the
 * script before open() enters its modal loop, so the script runs once that loop dispatches
 * messages. useLanguage and useLanguageTexts reload the tables after writing, so later lookups see
 * the new file.
 */
#include "DialogFixture.h"

#include <cstdlib>

#include "MessageLoop.h"
#include "ScreenItems.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"

namespace headset::dialogtest {

// getNonexistentChildFile picks a name that does not exist yet, so each fixture gets its own empty
// config folder.
DialogFixture::DialogFixture()
    : config_(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("dialog-config", "")),
      previousConfig_(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {})) {
    config_.createDirectory();
    // Set before any dialog runs, so the autostart folder the dialog writes lands inside config_
    // and autostartFolder() finds it.
    setenv("XDG_CONFIG_HOME", config_.getFullPathName().toRawUTF8(), 1);
    data_.install("setting/lang.xml",
                  juce::File(DATA_SOURCE_DIR).getChildFile("setting/lang.xml").loadFileAsString());
    // JUCE creates the link at the argument's path, so the installed data folder gets an "imgs"
    // link to the built images, replacing any existing link.
    juce::File(BUILT_APP_DIR).getChildFile("imgs").createSymbolicLink(data_.installed().getChildFile("imgs"), true);
    shell::installInterfaceTypeface(juce::LookAndFeel::getDefaultLookAndFeel());
    useLanguage(1);
}

DialogFixture::~DialogFixture() {
    setenv("XDG_CONFIG_HOME", previousConfig_.toRawUTF8(), 1);
    config_.deleteRecursively();
}

void DialogFixture::useLanguage(int number) {
    // The per-user overlay is read before the installed copy, so a stale overlay left by an
    // earlier dialog would hide the file written next.
    data_.perUser().getChildFile("setting/lang-set.xml").deleteFile();
    // For example, useLanguage(2) writes "<default>2</default>" with LF breaks; SetDlgTest tells
    // this file apart from the dialog's rewrite, which starts with a CRLF declaration.
    data_.install("setting/lang-set.xml", "<?xml version=\"1.0\"?>\n<language>\n  <default>" +
                                              juce::String(number) + "</default>\n</language>\n");
    shell::loadLanguageTables();
}

void DialogFixture::useLanguageTexts(const juce::String& xml) {
    data_.install("setting/lang.xml", xml);
    shell::loadLanguageTables();
}

juce::String DialogFixture::dataText(const juce::String& relativePath) const {
    return shell::dataFileToRead(relativePath).loadFileAsString();
}

int DialogFixture::runScripted(const std::function<int()>& open, const std::function<void(juce::Component&)>& script) {
    // Posted before open() runs, so it waits in the queue until open()'s modal loop dispatches it;
    // index 0 is the topmost modal component.
    juce::MessageManager::callAsync([script] {
        auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent(0);
        // With no dialog, or one that never shows, the failure is recorded and the dialog is ended
        // with -1, so open() returns instead of hanging.
        if (dialog == nullptr || !testinput::RealPointer::waitUntilShowing(*dialog)) {
            ADD_FAILURE() << "the dialog did not show";
            if (dialog != nullptr) dialog->exitModalState(-1);
            return;
        }
        // The SafePointer turns null if the script deletes the dialog, so the check below never
        // touches a freed component.
        juce::Component::SafePointer<juce::Component> watched(dialog);
        script(*dialog);
        if (watched != nullptr && watched->isCurrentlyModal(false)) {
            ADD_FAILURE() << "the script left the dialog open";
            watched->exitModalState(-1);
        }
    });
    return open();
}

void DialogFixture::saveScreenshotIfAsked(juce::Component& dialog, const juce::String& name) {
    const auto folder = juce::SystemStats::getEnvironmentVariable("HEADSET_SCREENSHOT_DIR", {});
    if (folder.isEmpty()) return;
    // Let every pending paint reach the screen first.
    testloop::pumpFor(std::chrono::milliseconds(300));
    const auto image = testinput::captureScreen(dialog.getScreenBounds());
    juce::File(folder).createDirectory();
    const auto file = juce::File(folder).getChildFile(name + ".png");
    // FileOutputStream appends to an existing file, so the old screenshot is deleted to avoid a
    // corrupt PNG.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

} // namespace headset::dialogtest

/*
 * Lists every image file and turns each entry into pixels and then into a file on disk. Each entry
 * pairs a relative path and a size with a painter of the plain form (g, w, h). The templates page,
 * stage and with fix the extra arguments of the other painters as template parameters, so each
 * instantiation is an ordinary function pointer that fits the table. render chooses the pixel
 * format from the extension and paints through paintImage. writeImageFiles renders the entries in
 * table order and collects the paths that could not be written. applicationIcon and
 * engineToggleImage draw through the same paintImage without writing any file.
 */
#include "artwork/ImageSet.h"

#include "Painters.h"

namespace headset::artwork {
namespace {

using namespace painters;

template <PageIcon icon, ButtonState state>
void page(juce::Graphics& g, int w, int h) {
    pageButton(g, w, h, icon, state);
}

template <StageSize size, bool enabled>
void stage(juce::Graphics& g, int w, int h) {
    stageSizeButton(g, w, h, size, enabled);
}

// paint is a template parameter, so with<logo, true> and with<logo, false> are two distinct
// functions and each needs no stored state.
template <void (*paint)(juce::Graphics&, int, int, bool), bool state>
void with(juce::Graphics& g, int w, int h) {
    paint(g, w, h, state);
}

// One-letter aliases keep each page-button row on a single line.
constexpr auto N = ButtonState::normal;
constexpr auto O = ButtonState::over;
constexpr auto D = ButtonState::down;

// Table order is the order in which the files are written and in which failures are reported.
const ImageFile kFiles[] = {
    {"imgs/icon/init-dlg.jpg", 300, 100, splash},
    {"imgs/icon/logo30x30.png", 30, 30, trayIcon},
    {"imgs/bk/win-bk.png", 900, 620, mainBackground},

    {"imgs/left/vol-normal.png", 120, 130, page<PageIcon::volume, N>},
    {"imgs/left/vol-over.png", 120, 130, page<PageIcon::volume, O>},
    {"imgs/left/vol-down.png", 120, 130, page<PageIcon::volume, D>},
    {"imgs/left/eq-normal.png", 120, 130, page<PageIcon::equaliser, N>},
    {"imgs/left/eq-over.png", 120, 130, page<PageIcon::equaliser, O>},
    {"imgs/left/eq-down.png", 120, 130, page<PageIcon::equaliser, D>},
    {"imgs/left/7.1-normal.png", 120, 130, page<PageIcon::surround, N>},
    {"imgs/left/7.1-over.png", 120, 130, page<PageIcon::surround, O>},
    {"imgs/left/7.1-down.png", 120, 130, page<PageIcon::surround, D>},
    {"imgs/left/mic-normal.png", 120, 130, page<PageIcon::microphone, N>},
    {"imgs/left/mic-over.png", 120, 130, page<PageIcon::microphone, O>},
    {"imgs/left/mic-down.png", 120, 130, page<PageIcon::microphone, D>},

    {"imgs/set/bk.png", 240, 120, settingsBackground},
    {"imgs/set/set.png", 20, 20, settingsIcon},

    {"imgs/top/logo-normal.png", 140, 60, with<logo, false>},
    {"imgs/top/logo.png", 140, 60, with<logo, true>},
    {"imgs/top/btn-set-normal.png", 24, 30, with<settingsButton, false>},
    {"imgs/top/btn-set-down.png", 24, 30, with<settingsButton, true>},
    {"imgs/top/btn-help-normal.png", 24, 30, with<helpButton, false>},
    {"imgs/top/btn-help-down.png", 24, 30, with<helpButton, true>},

    {"imgs/eq/eq-btn-on.png", 76, 36, with<presetButton, true>},
    {"imgs/eq/eq-btn-off.png", 76, 36, with<presetButton, false>},
    {"imgs/btns/btn-on.png", 60, 26, with<switchButton, true>},
    {"imgs/btns/btn-off.png", 60, 26, with<switchButton, false>},
    {"imgs/mic/mic-btn-on.png", 111, 61, with<effectButton, true>},
    {"imgs/mic/mic-btn-off.png", 111, 61, with<effectButton, false>},

    {"imgs/v71/hp.png", 770, 540, surroundBackdrop},
    {"img2/v71/71-center.png", 440, 330, with<surroundStage, false>},
    {"img2/v71/71-center-enable.png", 440, 330, with<surroundStage, true>},
    {"img2/v71/71-small.png", 150, 150, stage<StageSize::small, false>},
    {"img2/v71/71-small-enable.png", 150, 150, stage<StageSize::small, true>},
    {"img2/v71/71-medium.png", 150, 150, stage<StageSize::medium, false>},
    {"img2/v71/71-medium-enable.png", 150, 150, stage<StageSize::medium, true>},
    {"img2/v71/71-big.png", 150, 150, stage<StageSize::big, false>},
    {"img2/v71/71-big-enable.png", 150, 150, stage<StageSize::big, true>},
};

// The check ignores case, so ".JPG" also selects the RGB format.
bool isJpeg(const char* path) { return juce::String(path).endsWithIgnoreCase(".jpg"); }

juce::Image paintImage(juce::Image::PixelFormat format, int w, int h, void (*paint)(juce::Graphics&, int, int)) {
    // The image starts cleared, so any area a painter leaves untouched is transparent in PNG
    // entries and black in the RGB (JPEG) ones. A software image keeps its pixels in memory for
    // the encoder.
    juce::Image image(format, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    paint(g, w, h);
    return image;
}

} // namespace

std::span<const ImageFile> imageFiles() { return kFiles; }

juce::Image render(const ImageFile& file) {
    // JPEG has no alpha channel, so those entries are painted without one.
    return paintImage(isJpeg(file.path) ? juce::Image::RGB : juce::Image::ARGB, file.width, file.height, file.paint);
}

bool writeImageFile(const juce::Image& image, const juce::File& target) {
    // Any missing parent folders are created. The result is not checked, and a failure shows up
    // later when the stream cannot be opened.
    target.getParentDirectory().createDirectory();
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    // JPEG quality on JUCE's 0 to 1 scale.
    jpeg.setQuality(0.92f);
    const bool isJpegFile = target.hasFileExtension("jpg");
    // The cast gives both branches of the conditional the common base type, so one reference can
    // hold either encoder.
    juce::ImageFileFormat& format = isJpegFile ? static_cast<juce::ImageFileFormat&>(jpeg) : png;

    // Written beside the target first, then moved over it, so a reader
    // never sees half a file.
    juce::TemporaryFile temporary(target);
    bool written = false;
    {
        juce::FileOutputStream out(temporary.getFile());
        written = out.openedOk() && format.writeImageToStream(image, out);
        // The stream is flushed before its status is read, so a buffered write that fails still
        // counts as a failure.
        out.flush();
        written = written && !out.getStatus().failed();
    }
    // The target is replaced only after a complete write; otherwise the TemporaryFile removes its
    // file when it goes out of scope.
    return written && temporary.overwriteTargetFileWithTemporary();
}

juce::StringArray writeImageFiles(const juce::File& folder) {
    juce::StringArray failed;
    for (const auto& file : imageFiles())
        if (!writeImageFile(render(file), folder.getChildFile(file.path))) failed.add(file.path);
    return failed;
}

// The tray icon painter redrawn at any square size.
juce::Image applicationIcon(int size) { return paintImage(juce::Image::ARGB, size, size, trayIcon); }

juce::Image engineToggleImage(bool on) {
    // Both branches are instantiations with the same signature, so the conditional picks a single
    // function pointer.
    return paintImage(juce::Image::ARGB, 100, 40, on ? with<engineSwitch, true> : with<engineSwitch, false>);
}

} // namespace headset::artwork

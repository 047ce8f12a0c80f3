// The entry libasound looks up when a configuration names a PCM of type
// "velorcn": it reads the PCM's own fields and opens the stream.
//
//   pcm.velorcn_raw { type velorcn  [runtime_dir "/run/user/1000"]  [period_unit_ms 20] }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "VelorcnPcm.h"

using namespace headset;

extern "C" {

// libasound calls this with the PCM's config node (conf), its name, stream and mode. Every field
// is checked before anything is opened; any field not listed here fails the PCM with -EINVAL.
SND_PCM_PLUGIN_DEFINE_FUNC(velorcn) {
    (void)root;
    alsaplugin::VelorcnPcm::Options options;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0) continue;
        // These fields belong to ALSA's config syntax, not to this PCM.
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 || std::strcmp(id, "hint") == 0)
            continue;
        if (std::strcmp(id, "runtime_dir") == 0) {
            const char* value = nullptr;
            if (snd_config_get_string(n, &value) < 0 || !value) {
                SNDERR("velorcn: runtime_dir must be a string");
                return -EINVAL;
            }
            options.runtimeDir = value;
            continue;
        }
        if (std::strcmp(id, "period_unit_ms") == 0) {
            long value = 0;
            // 0 lets the period be any size from the mixer's block to a pin frame.
            if (snd_config_get_integer(n, &value) < 0 || value < 0 || value > 200) {
                SNDERR("velorcn: period_unit_ms must be an integer from 0 to 200");
                return -EINVAL;
            }
            options.periodUnitMs = static_cast<unsigned>(value);
            continue;
        }
        SNDERR("velorcn: unknown field %s", id);
        return -EINVAL;
    }
    // An exception must not cross into libasound's C code, so it becomes -ENOMEM.
    try {
        return alsaplugin::VelorcnPcm::create(pcmp, name, options, stream, mode);
    } catch (const std::exception& e) {
        SNDERR("velorcn: %s", e.what());
        return -ENOMEM;
    }
}

// Exports the symbol libasound checks when it loads this plug-in's open function.
SND_PCM_PLUGIN_SYMBOL(velorcn)

} // extern "C"

/*
 * Fills a manager with new format objects, which it then owns; AudioFileOpener::open tries them in
 * this order.
 */
#include "engine/files/AudioFormats.h"

#include "engine/files/OpusAudioFormat.h"
#include "engine/files/SndfileAudioFormat.h"

namespace keldaro
{
void registerAudioFormats (juce::AudioFormatManager& manager)
{
    using Family = SndfileAudioFormat::Family;

    // The flag marks the default format; a manager has just one, so a single call passes true.
    manager.registerFormat (new SndfileAudioFormat (Family::wav), true);
    manager.registerFormat (new SndfileAudioFormat (Family::aiff), false);
    manager.registerFormat (new SndfileAudioFormat (Family::flac), false);
    manager.registerFormat (new SndfileAudioFormat (Family::oggVorbis), false);
    manager.registerFormat (new OpusAudioFormat(), false);
    manager.registerFormat (new SndfileAudioFormat (Family::mp3), false);
}
} // namespace keldaro

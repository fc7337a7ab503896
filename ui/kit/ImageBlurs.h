#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// JUCE's drop-shadow blur of a single-channel image, byte for byte: passes times along every
// row, each pixel becoming (left + itself + right + 1) / 3 with its left neighbour taken as it
// was before the pass and a missing neighbour at either end counting as 0; then as many times
// along every column. juce::DropShadow blurs with 2 x radius passes. Images 2 pixels wide or
// high, or fewer, are left as they are, as JUCE never blurs them.
void blurShadowMask (juce::Image& mask, int passes);

// The backdrop's blur, in place: passes times a pass along every row, then one along every
// column. A pass makes each pixel the mean of the nine from 4 before to 4 after it along the
// line, positions beyond the line's ends taking its first or last pixel; each stored 8-bit
// channel is averaged on its own and the sum of nine divided with truncation.
void blurBackdrop (juce::Image& image, int passes);
} // namespace keldaro

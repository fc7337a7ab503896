/*
 * Draws the header logo at fixed pixel positions: the SVG mark with its halo on the left, then the
 * two-coloured name and the tagline beside it. The picture lives in a process-wide holder that
 * picture() creates on first request, so all logos share one parsed drawable. When the SVG yields
 * no drawable, paint leaves out the mark and its halo and still writes the text.
 */
#include "editor/widgets/Logo.h"

#include "ui/kit/Fonts.h"

#include <BinaryData.h>

#include <algorithm>
#include <memory>

namespace keldaro
{
namespace
{
    // Holds the one logo picture of the process. JUCE deletes it with its other shutdown
    // objects, so the drawable is gone before the leak checks at exit run.
    class LogoPicture : private juce::DeletedAtShutdown
    {
    public:
        LogoPicture()
            : drawable (juce::Drawable::createFromImageData (BinaryData::keldarologosmall_svg,
                                                             (size_t) BinaryData::keldarologosmall_svgSize))
        {
        }

        // Empties the stored instance pointer, so that nothing can reach the deleted object
        // through it.
        ~LogoPicture() override { clearSingletonInstance(); }

        // This variant takes no lock when it creates the instance, so picture() belongs on the
        // message thread.
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (LogoPicture)

        std::unique_ptr<juce::Drawable> drawable;
    };

    // The mark's square area at the left of the logo.
    constexpr float markArea = 62.0f;
} // namespace

JUCE_IMPLEMENT_SINGLETON (LogoPicture)

Logo::Logo()
{
    setInterceptsMouseClicks (false, false);
    setTitle ("KELDARO");
}

const juce::Drawable* Logo::picture()
{
    return LogoPicture::getInstance()->drawable.get();
}

void Logo::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, markArea, markArea);

    if (const auto* mark = picture())
    {
        // The mark is laid out in 120 units: 62 / 120 gives u of about 0.517, so the 94-unit
        // square is about 48.6 pixels wide and starts about 6.7 pixels in.
        const auto u = std::min (area.getWidth(), area.getHeight()) / 120.0f;
        const auto m = 94.0f * u;
        const auto square = juce::Rectangle<float> (m, m).withCentre (area.getCentre());

        juce::ColourGradient halo (juce::Colour (0xFF4CC9F0), square.getX(), square.getY() + 0.2f * m,
                                   juce::Colour (0xFFEEA24A), square.getRight(), square.getBottom() - 0.2f * m,
                                   false);
        halo.addColour (0.45, juce::Colour (0xFF2BB8E6));
        halo.addColour (0.66, juce::Colour (0xFFEEA24A));
        g.setGradientFill (halo);

        // The opacity has to be set after setGradientFill, which replaces the current fill. The
        // wide faint stroke and the narrower stronger one overlap into a soft edge.
        g.setOpacity (0.1f);
        g.drawRoundedRectangle (square, 21.0f * u, 11.0f * u);
        g.setOpacity (0.16f);
        g.drawRoundedRectangle (square, 21.0f * u, 6.5f * u);
        g.setOpacity (1.0f);

        mark->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

    const auto name = cachedFont (21.0f, 600, 0.24f);
    const auto nameHeight = name.getHeight();
    const auto firstWidth = textWidth (name, "KE");
    g.setFont (name);
    g.setColour (juce::Colour (0xFFEEF2F8));
    g.drawText ("KE", juce::Rectangle<float> (69.0f, 9.0f, 80.0f, nameHeight), juce::Justification::centredLeft,
                false);
    g.setColour (juce::Colour (0xFFEEA24A));
    g.drawText ("LDARO", juce::Rectangle<float> (69.0f + firstWidth, 9.0f, 160.0f, nameHeight),
                juce::Justification::centredLeft, false);

    const auto tagline = cachedFont (8.6f, 400, 0.27f);
    g.setFont (tagline);
    g.setColour (juce::Colour (0xFF9FB0CC));
    // The width is held at 0 or more, because a component narrower than 69 pixels would otherwise
    // give a negative box.
    g.drawText ("VOICE POLISH",
                juce::Rectangle<float> (70.0f, 39.0f, std::max ((float) getWidth() - 69.0f, 0.0f), tagline.getHeight()),
                juce::Justification::centredLeft, false);
}
} // namespace keldaro

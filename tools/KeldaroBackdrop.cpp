// keldaro-backdrop OUTPUT.jpg [PREVIEW.png [SCALE]]
//
// Paints the window's backdrop picture (resources/background.jpg): a dark, calm scene in the
// palette's blues with a breath of amber, soft light and a few slow waves of a voice drifting
// through it, darker toward the edges. It is painted in floating point and carries a fine grain
// of a little over one level, so that no gradient turns into bands once it is 8-bit, JPEG
// coded, scaled up and blurred behind the glass. Written as a 1440 x 900 baseline JPEG with
// three components. The same seed always gives the same picture.
//
// With PREVIEW, also writes the backdrop as the window renders it, with the glass panels and
// wells of the full window painted in, as a PNG at SCALE (default 2), for looking at.

#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int width = keldaro::designWidth;
constexpr int height = keldaro::designHeight;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;

    Rgb operator* (float f) const { return { r * f, g * f, b * f }; }
    Rgb operator+ (Rgb o) const { return { r + o.r, g + o.g, b + o.b }; }
    Rgb& operator+= (Rgb o) { r += o.r; g += o.g; b += o.b; return *this; }
};

Rgb rgbOf (juce::Colour c) { return { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() }; }

Rgb mix (Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }

float smooth (float edge0, float edge1, float x)
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// A soft pool of light.
struct Glow
{
    float x, y, radiusX, radiusY, strength;
    Rgb colour;

    Rgb at (float px, float py) const
    {
        const auto dx = (px - x) / radiusX, dy = (py - y) / radiusY;
        return colour * (strength * std::exp (-0.5f * (dx * dx + dy * dy)));
    }
};

// A slow wave across the picture: a wide haze with a faint core along a wandering sine.
struct Wave
{
    float centreY, amplitude, wavelength, phase, swell, haze, core, strength;
    Rgb colour;

    float yAt (float x) const
    {
        const auto envelope = 0.55f + 0.45f * std::sin (twoPi * x / (wavelength * 2.7f) + swell);
        return centreY + amplitude * envelope * std::sin (twoPi * x / wavelength + phase);
    }

    Rgb at (float px, float py) const
    {
        const auto y = yAt (px);
        const auto slope = (yAt (px + 1.0f) - yAt (px - 1.0f)) * 0.5f;
        const auto distance = (py - y) / std::sqrt (1.0f + slope * slope);
        const auto fade = smooth (0.0f, 260.0f, px) * smooth ((float) width, (float) width - 260.0f, px);
        const auto light = 0.65f * std::exp (-0.5f * sq (distance / haze)) + 0.35f * std::exp (-0.5f * sq (distance / core));
        return colour * (strength * fade * light);
    }

    static float sq (float v) { return v * v; }
};

// Noise whose grains are about two pixels across: finer grain is what JPEG coding removes first.
std::vector<float> grain (juce::Random& random)
{
    std::vector<float> white ((size_t) (width * height)), result ((size_t) (width * height));

    for (auto& v : white)
        v = random.nextFloat() - 0.5f;

    const auto at = [&] (int x, int y)
    { return white[(size_t) (juce::jlimit (0, height - 1, y) * width + juce::jlimit (0, width - 1, x))]; };

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result[(size_t) (y * width + x)] = 0.25f * (at (x, y) + at (x + 1, y) + at (x, y + 1) + at (x + 1, y + 1))
                                               + 0.5f * at (x, y);

    return result;
}

juce::Image paintPicture()
{
    const auto background = rgbOf (keldaro::palette::background);
    const auto deep = rgbOf (keldaro::palette::accentDeep);
    const auto accent = rgbOf (keldaro::palette::accent);
    const auto light = rgbOf (keldaro::palette::accentLight);
    const auto amber = rgbOf (keldaro::palette::sibilance);
    const auto night = rgbOf (juce::Colour (keldaro::themeTable[0][1]));

    const Glow glows[] = {
        { 0.30f * width, 0.40f * height, 420.0f, 250.0f, 0.20f, deep },
        { 0.64f * width, 0.72f * height, 330.0f, 170.0f, 0.07f, accent },
        { 0.86f * width, 0.30f * height, 300.0f, 220.0f, 0.09f, mix (deep, night, 0.4f) },
        { 0.80f * width, 0.10f * height, 280.0f, 150.0f, 0.035f, amber },
        { 0.10f * width, 0.86f * height, 260.0f, 160.0f, 0.05f, accent },
    };

    const Wave waves[] = {
        { 0.58f * height, 70.0f, 980.0f, 0.6f, 1.3f, 46.0f, 2.2f, 0.10f, light },
        { 0.62f * height, 54.0f, 760.0f, 2.4f, 0.2f, 34.0f, 1.8f, 0.07f, accent },
        { 0.54f * height, 88.0f, 1240.0f, 4.1f, 2.6f, 60.0f, 2.6f, 0.05f, deep * 1.4f },
        { 0.66f * height, 40.0f, 620.0f, 1.2f, 3.9f, 28.0f, 1.6f, 0.035f, amber },
    };

    juce::Random random (0x4b454c44);
    const auto noise = grain (random);

    juce::Image picture (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto fy = (float) y + 0.5f;
        const auto v = fy / (float) height;
        // Night blue a little lighter where the waves run, darkest at the top and bottom.
        const auto base = mix (background, night, 0.55f * std::exp (-0.5f * Wave::sq ((v - 0.56f) / 0.26f)));

        for (int x = 0; x < width; ++x)
        {
            const auto fx = (float) x + 0.5f;
            auto colour = base;

            for (const auto& glow : glows)
                colour += glow.at (fx, fy);

            for (const auto& wave : waves)
                colour += wave.at (fx, fy);

            const auto dx = (fx / (float) width - 0.5f) * 2.0f, dy = (v - 0.5f) * 2.0f;
            const auto vignette = 1.0f - 0.34f * smooth (0.35f, 1.5f, std::sqrt (dx * dx + dy * dy));
            colour = colour * vignette;

            // A little over one level of grain, then rounding: no smooth run of one level is
            // wide enough to show its edge.
            const auto n = 2.6f * noise[(size_t) (y * width + x)];
            const auto level = [&] (float c)
            { return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (c + n + 0.5f)); };

            pixels.setPixelColour (x, y, juce::Colour (level (colour.r), level (colour.g), level (colour.b)));
        }
    }

    return picture;
}

bool writeImage (juce::ImageFileFormat& format, const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && format.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// The panels and wells of the full window (with a file player, the preset panel open).
const std::vector<keldaro::BackdropPanel> windowPanels {
    { { 24, 16, 1392, 62 }, 20.0f },   { { 266, 92, 884, 394 }, 22.0f },  { { 1166, 92, 250, 394 }, 22.0f },
    { { 24, 692, 1126, 134 }, 22.0f }, { { 1166, 692, 250, 134 }, 22.0f }, { { 24, 92, 226, 584 }, 22.0f },
    { { 24, 840, 1392, 46 }, 16.0f },
};

const std::vector<juce::Rectangle<int>> windowWells {
    { 281, 134, 852, 166 }, { 281, 330, 852, 142 }, { 38, 730, 1096, 84 }, { 1181, 134, 218, 96 },
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::fprintf (stderr, "usage: keldaro-backdrop OUTPUT.jpg [PREVIEW.png [SCALE]]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto picture = paintPicture();

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! writeImage (jpeg, picture, output))
    {
        std::fprintf (stderr, "keldaro-backdrop: cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s: %d bytes\n", output.getFullPathName().toRawUTF8(), (int) output.getSize());

    if (argc >= 3)
    {
        const auto scale = argc == 4 ? (float) std::atof (argv[3]) : 2.0f;
        // The preview is made from the JPEG as written, as the program decodes it.
        const auto decoded = juce::ImageFileFormat::loadFrom (output);
        const auto backdrop = keldaro::renderBackgroundImages (scale, windowPanels, windowWells, decoded);
        juce::PNGImageFormat png;
        const auto preview = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

        if (scale <= 0.0f || ! writeImage (png, backdrop.image, preview))
        {
            std::fprintf (stderr, "keldaro-backdrop: cannot write %s\n", preview.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    return 0;
}

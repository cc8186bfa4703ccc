// The ribbon pictures' pixel work: area-average resampling, cropping, the
// disabled look and a key colour turned transparent.
#include "framework/ribbon/pixels.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds weighted channels of a packed pixel with alpha in the top byte.
struct Sum {
    double a = 0, r = 0, g = 0, b = 0;
    void Add(std::uint32_t p, double w) {
        a += w * (p >> 24);
        r += w * ((p >> 16) & 0xFF);
        g += w * ((p >> 8) & 0xFF);
        b += w * (p & 0xFF);
    }
};

// Rounds to the nearest whole value and limits it to 0 to 255.
std::uint32_t Channel(double v) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Source spans of each output column (or row): first index and weights.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

// Output cell i covers source cells [i * step, (i + 1) * step). Each weight is the overlap divided
// by step, so the weights add up to 1. Going from 3 to 2 gives step 1.5: output 0 takes sources 0
// and 1 at weights 0.667 and 0.333, and output 1 takes sources 1 and 2 at 0.333 and 0.667.
std::vector<Span> Spans(int from, int to) {
    std::vector<Span> spans(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        double lo = i * step, hi = (i + 1) * step;
        Span& s = spans[static_cast<std::size_t>(i)];
        s.first = static_cast<int>(std::floor(lo));
        // Limiting the last index to from - 1 keeps floating-point rounding from reading past the
        // edge.
        int last = std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1);
        for (int k = s.first; k <= last; ++k) {
            double w = std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k));
            s.weights.push_back(std::max(w, 0.0) / step);
        }
    }
    return spans;
}

} // namespace

// A size of zero or less on either side gives an empty picture. An equal size gives a plain copy.
CPixels ScalePixels(const CPixels& src, int width, int height) {
    CPixels out;
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0)
        return out;
    out.width = width;
    out.height = height;
    out.data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (width == src.width && height == src.height) {
        out.data = src.data;
        return out;
    }
    const std::vector<Span> xs = Spans(src.width, width);
    const std::vector<Span> ys = Spans(src.height, height);
    for (int y = 0; y < height; ++y) {
        const Span& sy = ys[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Span& sx = xs[static_cast<std::size_t>(x)];
            Sum sum;
            for (std::size_t j = 0; j < sy.weights.size(); ++j)
                for (std::size_t i = 0; i < sx.weights.size(); ++i)
                    sum.Add(src.At(sx.first + static_cast<int>(i), sy.first + static_cast<int>(j)),
                            sx.weights[i] * sy.weights[j]);
            // Alpha is rounded first. Capping each colour at alpha keeps the pixel valid
            // premultiplied data after rounding.
            std::uint32_t a = Channel(sum.a);
            // Premultiplied: no colour channel may exceed alpha after rounding.
            std::uint32_t r = std::min(Channel(sum.r), a), g = std::min(Channel(sum.g), a),
                          b = std::min(Channel(sum.b), a);
            out.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

// Pixels outside the source stay transparent zero: a crop at x0 = -2 leaves its first two columns
// empty.
CPixels CropPixels(const CPixels& src, int x0, int y0, int w, int h) {
    CPixels out;
    if (w <= 0 || h <= 0)
        return out;
    out.width = w;
    out.height = h;
    out.data.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = x0 + x, sy = y0 + y;
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height)
                out.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)] = src.At(sx, sy);
        }
    return out;
}

// Fully transparent pixels stay as they are. The luminance is taken on premultiplied values, and
// multiplying it by 255 / a undoes that. An opaque white pixel gives straight = 227.5 and na =
// 127, so the new pixel is grey 113 at alpha 127.
CPixels DisabledPixels(const CPixels& src) {
    CPixels out = src;
    for (std::uint32_t& p : out.data) {
        std::uint32_t a = p >> 24;
        if (a == 0)
            continue;
        double lum = 0.30 * ((p >> 16) & 0xFF) + 0.59 * ((p >> 8) & 0xFF) + 0.11 * (p & 0xFF);
        // In straight terms: grey = 0.5 * luminance + 0.5 * 200; then alpha halved.
        double straight = 0.5 * lum * 255.0 / a + 100.0;
        std::uint32_t na = a / 2;
        std::uint32_t v = std::min(Channel(straight * na / 255.0), na);
        p = (na << 24) | (v << 16) | (v << 8) | v;
    }
    return out;
}

// The input is rejected unless it has bits, a positive size, 3 or 4 bytes per pixel and a stride
// that covers a full row.
CPixels PixelsFromBgr(const unsigned char* bits, int width, int height, int stride,
                      int bytesPerPixel, bool bottomUp, std::uint32_t key) {
    CPixels out;
    if (!bits || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        stride < width * bytesPerPixel)
        return out;
    out.width = width;
    out.height = height;
    out.data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // A 32-bit picture whose alpha bytes are all zero counts as having no alpha. It is read as
    // opaque, with the key colour turned transparent.
    bool anyAlpha = false;
    if (bytesPerPixel == 4)
        for (int y = 0; y < height && !anyAlpha; ++y)
            for (int x = 0; x < width; ++x)
                if (bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                         static_cast<std::size_t>(x) * 4 + 3]) {
                    anyAlpha = true;
                    break;
                }
    for (int y = 0; y < height; ++y) {
        // For a bottom-up source, output row y is read from source row height - 1 - y.
        const unsigned char* row = bits + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) *
                                              static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p =
                row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
            std::uint32_t b = p[0], g = p[1], r = p[2];
            std::uint32_t a = 255;
            if (anyAlpha) {
                a = p[3];
                // Integer premultiplying rounds down: r = 200 at a = 128 gives 100.
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            } else if (((r << 16) | (g << 8) | b) == key) {
                a = r = g = b = 0;
            }
            out.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

// Writes the pictures behind samples/: a head-and-shoulders portrait with fine hair strands over
// an unevenly lit green or blue backing, as a 16-bit RGB PAM file, and an sRGB ICC profile to tag
// the converted samples with. Everything comes from closed formulas and fixed-seed generators, so
// every run writes the same bytes.
//
//   make_samples green|blue WIDTHxHEIGHT OUT.pam   prints size=WxH backing=RRGGBB (mean, 8-bit)
//   make_samples srgb-icc OUT.icc

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Rgb = std::array<float, 3>;

// The portrait is laid out on a frame 427 units high, x measured from the frame's centre;
// one unit is s = height / 427 pixels.
constexpr float kFrameUnits = 427.0f;

struct Backdrop {
    Rgb backing;      // at full light
    Rgb cloth;        // a colour far from the backing's
    int spill;        // the channel the backing lends the subject: 1 green, 2 blue
    uint64_t strands; // seed of the hair strands
};

constexpr Backdrop kGreen{{9000, 42000, 12000}, {9000, 11000, 24000}, 1, 0x9e11a5u};
constexpr Backdrop kBlue{{6000, 14000, 46000}, {38000, 9000, 11000}, 2, 0xb10e5u};
constexpr Rgb kSkin{52000, 37000, 29000}, kHair{15000, 10000, 7000};

// splitmix64: counter-based, so every pixel's noise is fixed by its index.
uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Uniform values in [lo, hi) from a fixed seed.
class Uniform {
  public:
    explicit Uniform(uint64_t seed) : state_(seed) {}
    float operator()(float lo, float hi) {
        return lo + (hi - lo) * float(mix(state_++) >> 40) / float(1 << 24);
    }

  private:
    uint64_t state_;
};

float ramp(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

// Distance to an ellipse, negative inside, roughly in units.
float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// Hair mass: an ellipse over the head whose outline wavers.
constexpr float kHairX = 0, kHairY = 150, kHairRx = 86, kHairRy = 80;

float hairMass(float x, float y) {
    const float u = (x - kHairX) / kHairRx, v = (y - kHairY) / kHairRy;
    const float angle = std::atan2(v, u);
    const float wobble = 1 + 0.03f * std::sin(9 * angle) + 0.02f * std::sin(23 * angle + 1);
    return (std::hypot(u, v) - wobble) * std::min(kHairRx, kHairRy);
}

// Backing light: brighter to the right, a hot spot upper left, darker towards the corners.
float backingLight(float nx, float ny) {
    const float spot = std::exp(-((nx - 0.25f) * (nx - 0.25f) + (ny - 0.2f) * (ny - 0.2f)) / 0.02f);
    const float corner = (nx - 0.5f) * (nx - 0.5f) + (ny - 0.45f) * (ny - 0.45f);
    return 0.80f + 0.18f * nx + 0.18f * spot - 0.35f * corner;
}

// Backing colour at a pixel.
Rgb backing(const Backdrop& b, int w, int h, int x, int y) {
    const float light = backingLight((x + 0.5f) / w, (y + 0.5f) / h);
    return {b.backing[0] * light, b.backing[1] * light, b.backing[2] * light};
}

// The backing's light wrapping onto the subject's outline: channel spill of c moved towards
// the backing's by amount.
void addSpill(Rgb& c, const Rgb& k, int spill, float amount) {
    c[spill] += amount * (k[spill] - c[spill]);
}

struct Frame {
    int w, h;
    float s;    // pixels per unit
    float fine; // width scale of soft edges and strands: detail grows slower than the frame
    float toUnitsX(int x) const { return (x + 0.5f - 0.5f * w) / s; }
    float toUnitsY(int y) const { return (y + 0.5f) / s; }
};

// Coverage of a soft edge at distance d (units) over a ramp of width pixels.
float edge(const Frame& f, float d, float width) {
    return ramp(0.5f - d * f.s / (width * f.fine));
}

// Backing with the subject laid over it, before the strands and the noise; *alpha is the
// subject's coverage.
Rgb portrait(const Frame& f, const Backdrop& b, int x, int y, float* alpha) {
    const Rgb k = backing(b, f.w, f.h, x, y);
    const float X = f.toUnitsX(x), Y = f.toUnitsY(y);
    const float head = ellipse(X, Y, 0, 170, 72, 92);
    const float neck = std::max(std::fabs(X) - 32, std::fabs(Y - 285) - 50);
    const float body = ellipse(X, Y, 0, 520, 290, 220);
    const float skinPart = std::min(head, neck), solid = std::min(skinPart, body);
    const float hair = std::fabs(X) < 150 && Y < 280 ? hairMass(X, Y) : 100.0f;
    const float face = ellipse(X, Y, 0, 192, 61, 78);

    const float aSolid = edge(f, solid, 2.5f);
    const float aHair = edge(f, hair, 4.5f) * (1 - ramp(0.5f - face / 1.5f));
    *alpha = 1 - (1 - aSolid) * (1 - aHair);
    if (*alpha == 0) return k;

    // Skin lit from the upper left, cloth with soft folds, hair with streaks from the crown and
    // a highlight; the backing's colour spills onto all of them near the outline.
    const float skinShade =
        0.9f + 0.12f * std::exp(-((X + 18) * (X + 18) + (Y - 165) * (Y - 165)) / 4000.0f);
    const float fold = 0.9f + 0.1f * std::sin(0.05f * X + 0.3f * std::sin(0.04f * Y));
    const float crown = std::atan2(Y - kHairY, X - kHairX);
    const float streak = 0.5f + 0.25f * std::sin(97 * crown + 3 * std::sin(5 * crown)) +
                         0.25f * std::sin(151 * crown + 0.05f * Y);
    const float sheen = std::exp(-((X + 30) * (X + 30) + (Y - 100) * (Y - 100)) / 900.0f);
    const float hairShade = 0.85f + 0.25f * streak + 0.3f * sheen;
    const float clothWeight = ramp(0.5f + (skinPart - body) / 1.5f);
    const float spill = 0.45f * std::exp(-std::max(0.0f, -std::min(solid, hair)) / 4.0f);

    Rgb skin, fabric, tresses, c;
    for (int ch = 0; ch < 3; ++ch) {
        skin[ch] = kSkin[ch] * skinShade;
        fabric[ch] = b.cloth[ch] * fold;
        tresses[ch] = kHair[ch] * hairShade;
    }
    for (Rgb* part : {&skin, &fabric, &tresses})
        addSpill(*part, k, b.spill, spill);
    for (int ch = 0; ch < 3; ++ch) {
        const float under = skin[ch] + clothWeight * (fabric[ch] - skin[ch]);
        const float solidOver = k[ch] + aSolid * (under - k[ch]);
        c[ch] = solidOver + aHair * (tresses[ch] - solidOver);
    }
    return c;
}

// Hair strands as a premultiplied layer over a rectangle of the frame.
struct StrandLayer {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<std::array<float, 4>> px; // colour times alpha, then alpha
};

struct Strand {
    std::vector<std::array<float, 2>> points; // polyline in pixels, root first
    float halfWidth, opacity;                 // pixels; at the root
    Rgb colour;
};

// Thin curved strands from the outline of the hair mass, outwards with a random lean; those at
// the sides droop, a few fly far out into the backing.
std::vector<Strand> strands(const Frame& f, uint64_t seed) {
    constexpr int kCount = 400;
    Uniform u(seed);
    std::vector<Strand> out;
    for (int i = 0; i < kCount; ++i) {
        const float angle = -1.5707963f + u(-1.3f, 1.3f);
        const float cx = std::cos(angle), sy = std::sin(angle);
        const float inset = u(0.7f, 0.95f);
        const float rootX = kHairX + inset * kHairRx * cx, rootY = kHairY + inset * kHairRy * sy;
        const float lean = std::atan2(sy / kHairRy, cx / kHairRx) + u(-0.6f, 0.6f);
        const float dx = std::cos(lean), dy = std::sin(lean);
        const float curl = u(-0.6f, 0.6f), droop = u(0.0f, 0.6f) * std::fabs(cx);
        const float length = u(0.0f, 1.0f) < 0.15f ? u(60, 110) : u(10, 50);

        Strand s;
        s.halfWidth = u(0.45f, 0.9f) * f.fine;
        s.opacity = u(0.45f, 0.9f);
        const float tone = u(0.9f, 1.8f);
        for (int ch = 0; ch < 3; ++ch)
            s.colour[ch] = std::min(kHair[ch] * tone, 65535.0f);
        const int steps = std::max(4, int(std::ceil(length * f.s / 1.5f)));
        for (int k = 0; k <= steps; ++k) {
            const float t = float(k) / steps;
            const float x = rootX + length * (t * dx + t * t * -dy * curl);
            const float y = rootY + length * (t * dy + t * t * (dx * curl + droop));
            s.points.push_back({x * f.s + 0.5f * f.w, y * f.s});
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Distance from p to segment ab, and where along it (0..1) the nearest point lies.
float segmentDistance(float px, float py, const std::array<float, 2>& a,
                      const std::array<float, 2>& b, float* along) {
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float len2 = ex * ex + ey * ey;
    const float t = len2 > 0 ? ramp(((px - a[0]) * ex + (py - a[1]) * ey) / len2) : 0.0f;
    *along = t;
    return std::hypot(px - a[0] - t * ex, py - a[1] - t * ey);
}

// Composites one strand over the layer: the nearest point of its polyline gives every pixel its
// distance and the position along the strand, which thins and fades it towards the tip.
void drawStrand(const Strand& s, StrandLayer& layer) {
    const float reach = s.halfWidth + 1;
    float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
    for (const auto& p : s.points)
        lx = std::min(lx, p[0]), ly = std::min(ly, p[1]), hx = std::max(hx, p[0]),
        hy = std::max(hy, p[1]);
    const int x0 = std::max(layer.x0, int(std::floor(lx - reach)));
    const int y0 = std::max(layer.y0, int(std::floor(ly - reach)));
    const int x1 = std::min(layer.x0 + layer.w, int(std::ceil(hx + reach)));
    const int y1 = std::min(layer.y0 + layer.h, int(std::ceil(hy + reach)));
    if (x0 >= x1 || y0 >= y1) return;
    const int bw = x1 - x0;
    std::vector<float> dist(std::size_t(bw) * (y1 - y0), std::numeric_limits<float>::infinity());
    std::vector<float> pos(dist.size(), 0.0f);

    const int segments = int(s.points.size()) - 1;
    for (int k = 0; k < segments; ++k) {
        const auto &a = s.points[k], &b = s.points[k + 1];
        const int sx0 = std::max(x0, int(std::floor(std::min(a[0], b[0]) - reach)));
        const int sx1 = std::min(x1, int(std::ceil(std::max(a[0], b[0]) + reach)));
        const int sy0 = std::max(y0, int(std::floor(std::min(a[1], b[1]) - reach)));
        const int sy1 = std::min(y1, int(std::ceil(std::max(a[1], b[1]) + reach)));
        for (int y = sy0; y < sy1; ++y)
            for (int x = sx0; x < sx1; ++x) {
                float along;
                const float d = segmentDistance(x + 0.5f, y + 0.5f, a, b, &along);
                const std::size_t i = std::size_t(y - y0) * bw + (x - x0);
                if (d < dist[i]) dist[i] = d, pos[i] = (k + along) / segments;
            }
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = std::size_t(y - y0) * bw + (x - x0);
            const float t = pos[i];
            const float a =
                s.opacity * (1 - t * t) * ramp(s.halfWidth * (1 - 0.5f * t) + 0.5f - dist[i]);
            if (a == 0) continue;
            auto& q = layer.px[std::size_t(y - layer.y0) * layer.w + (x - layer.x0)];
            for (int ch = 0; ch < 3; ++ch)
                q[ch] += a * (s.colour[ch] - q[ch]);
            q[3] += a * (1 - q[3]);
        }
}

StrandLayer strandLayer(const Frame& f, uint64_t seed) {
    const std::vector<Strand> all = strands(f, seed);
    float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
    for (const Strand& s : all)
        for (const auto& p : s.points)
            lx = std::min(lx, p[0] - s.halfWidth), ly = std::min(ly, p[1] - s.halfWidth),
            hx = std::max(hx, p[0] + s.halfWidth), hy = std::max(hy, p[1] + s.halfWidth);
    StrandLayer layer;
    layer.x0 = std::clamp(int(std::floor(lx)) - 1, 0, f.w);
    layer.y0 = std::clamp(int(std::floor(ly)) - 1, 0, f.h);
    layer.w = std::clamp(int(std::ceil(hx)) + 2, 0, f.w) - layer.x0;
    layer.h = std::clamp(int(std::ceil(hy)) + 2, 0, f.h) - layer.y0;
    layer.px.assign(std::size_t(layer.w) * layer.h, {0, 0, 0, 0});
    for (const Strand& s : all)
        drawStrand(s, layer);
    return layer;
}

// Triangular noise in [-1, 1] for three channels from one draw.
Rgb noise3(uint64_t index) {
    const uint64_t z = mix(0x5a4d9e1eULL ^ index);
    Rgb n;
    for (int ch = 0; ch < 3; ++ch) {
        const uint64_t v = z >> (20 * ch);
        n[ch] = float((v & 1023) + ((v >> 10) & 1023)) / 1023.0f - 1.0f;
    }
    return n;
}

void writeFile(const std::string& file, const char* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.write(data, std::streamsize(size)) || !out.flush())
        throw std::runtime_error(file + ": cannot be written");
}

// Renders the portrait as a PAM file; returns the mean colour of the pixels no part of the
// subject reaches.
Rgb writePortrait(const Backdrop& b, int w, int h, const std::string& file) {
    constexpr float kNoise = 300; // sensor noise amplitude, 16-bit units
    const float s = h / kFrameUnits;
    const Frame f{w, h, s, std::sqrt(s)};
    const StrandLayer layer = strandLayer(f, b.strands);

    std::string bytes = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                        "\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n";
    const std::size_t header = bytes.size();
    bytes.resize(header + std::size_t(w) * h * 6);
    double sum[3] = {0, 0, 0};
    std::size_t pure = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float alpha;
            Rgb c = portrait(f, b, x, y, &alpha);
            const bool inLayer =
                x >= layer.x0 && x < layer.x0 + layer.w && y >= layer.y0 && y < layer.y0 + layer.h;
            if (inLayer) {
                auto q = layer.px[std::size_t(y - layer.y0) * layer.w + (x - layer.x0)];
                if (q[3] > 0) {
                    // Strands out in the backing are thin enough for its light to reach their
                    // whole width; over the hair they take less.
                    const Rgb k = backing(b, w, h, x, y);
                    q[b.spill] += (0.15f + 0.35f * (1 - alpha)) * (q[3] * k[b.spill] - q[b.spill]);
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] = q[ch] + (1 - q[3]) * c[ch];
                    alpha = std::max(alpha, q[3]);
                }
            }
            const std::size_t index = std::size_t(y) * w + x;
            const Rgb n = noise3(index);
            char* out = bytes.data() + header + index * 6;
            for (int ch = 0; ch < 3; ++ch) {
                const auto v = uint16_t(std::clamp(c[ch] + kNoise * n[ch] + 0.5f, 0.0f, 65535.0f));
                out[2 * ch] = char(v >> 8), out[2 * ch + 1] = char(v & 0xff);
                if (alpha == 0) sum[ch] += v;
            }
            pure += alpha == 0;
        }

    if (pure == 0) throw std::runtime_error("the subject fills the whole frame");
    writeFile(file, bytes.data(), bytes.size());
    return {float(sum[0] / pure), float(sum[1] / pure), float(sum[2] / pure)};
}

// Big-endian ICC fields.
struct IccBytes {
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v) { u8(v >> 8), u8(v & 0xff); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xffff); }
    void sig(const char (&s)[5]) { b.insert(b.end(), s, s + 4); }
    void s15Fixed16(double v) { u32(uint32_t(int32_t(std::lround(v * 65536)))); }
    void pad() { b.resize((b.size() + 3) / 4 * 4, 0); }
};

IccBytes xyzTag(double x, double y, double z) {
    IccBytes t;
    t.sig("XYZ "), t.u32(0), t.s15Fixed16(x), t.s15Fixed16(y), t.s15Fixed16(z);
    return t;
}

// A version 2 display profile of sRGB: D50-adapted (Bradford) primaries, the D65 white of the
// display, and the sRGB transfer curve as a 1024-entry table shared by the three channels.
std::vector<unsigned char> srgbProfile() {
    IccBytes desc, cprt, curve;
    const std::string name = "sRGB IEC61966-2.1";
    desc.sig("desc"), desc.u32(0), desc.u32(uint32_t(name.size() + 1));
    desc.b.insert(desc.b.end(), name.begin(), name.end());
    desc.u8(0), desc.u32(0), desc.u32(0), desc.u16(0), desc.u8(0);
    desc.b.resize(desc.b.size() + 67, 0); // empty Macintosh description
    const std::string notice = "No copyright, use freely";
    cprt.sig("text"), cprt.u32(0);
    cprt.b.insert(cprt.b.end(), notice.begin(), notice.end());
    cprt.u8(0);
    constexpr int kEntries = 1024;
    curve.sig("curv"), curve.u32(0), curve.u32(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const double v = double(i) / (kEntries - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        curve.u16(unsigned(std::lround(linear * 65535)));
    }

    struct Tag {
        const char* sig;
        IccBytes data;
    };
    const std::vector<Tag> tags = {
        {"desc", desc},
        {"cprt", cprt},
        {"wtpt", xyzTag(0.9505, 1.0, 1.0891)},
        {"rXYZ", xyzTag(0.4361, 0.2225, 0.0139)},
        {"gXYZ", xyzTag(0.3851, 0.7169, 0.0971)},
        {"bXYZ", xyzTag(0.1431, 0.0606, 0.7141)},
        {"rTRC", curve},
    };
    const char* const sharedCurve[] = {"gTRC", "bTRC"};
    const uint32_t tableEnd = 128 + 4 + 12 * uint32_t(tags.size() + 2);

    IccBytes table, data;
    table.u32(uint32_t(tags.size() + 2));
    uint32_t curveAt = 0, curveSize = 0;
    for (const Tag& t : tags) {
        const uint32_t at = tableEnd + uint32_t(data.b.size());
        table.b.insert(table.b.end(), t.sig, t.sig + 4), table.u32(at),
            table.u32(uint32_t(t.data.b.size()));
        if (std::string_view(t.sig) == "rTRC") curveAt = at, curveSize = uint32_t(t.data.b.size());
        data.b.insert(data.b.end(), t.data.b.begin(), t.data.b.end());
        data.pad();
    }
    for (const char* sig : sharedCurve)
        table.b.insert(table.b.end(), sig, sig + 4), table.u32(curveAt), table.u32(curveSize);

    IccBytes p;
    p.u32(tableEnd + uint32_t(data.b.size()));
    p.u32(0), p.u32(0x02100000), p.sig("mntr"), p.sig("RGB "), p.sig("XYZ ");
    for (unsigned v : {2024u, 1u, 1u, 0u, 0u, 0u})
        p.u16(v); // creation date, fixed
    p.sig("acsp"), p.u32(0), p.u32(0), p.u32(0), p.u32(0), p.u32(0), p.u32(0), p.u32(0);
    p.s15Fixed16(0.9642), p.s15Fixed16(1.0), p.s15Fixed16(0.8249); // PCS illuminant D50
    p.b.resize(128, 0);
    p.b.insert(p.b.end(), table.b.begin(), table.b.end());
    p.b.insert(p.b.end(), data.b.begin(), data.b.end());
    return p.b;
}

// "WIDTHxHEIGHT" with each side in 16..20000.
bool parseSize(std::string_view text, int* w, int* h) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto number = [](std::string_view part, int* v) {
        const auto r = std::from_chars(part.data(), part.data() + part.size(), *v);
        return r.ec == std::errc{} && r.ptr == part.data() + part.size() && *v >= 16 && *v <= 20000;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

int usage(std::FILE* to, int code) {
    std::fputs("usage: make_samples green|blue WIDTHxHEIGHT OUT.pam\n"
               "       make_samples srgb-icc OUT.icc\n"
               "Writes a generated portrait over a green or blue backing as a 16-bit RGB PAM\n"
               "file and prints size=WxH backing=RRGGBB (mean backing colour, 8-bit), or an\n"
               "sRGB ICC profile.\n",
               to);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(stdout, 0);
    try {
        if (args.size() == 2 && args[0] == "srgb-icc") {
            const std::vector<unsigned char> icc = srgbProfile();
            writeFile(std::string(args[1]), reinterpret_cast<const char*>(icc.data()), icc.size());
            return 0;
        }
        int w = 0, h = 0;
        if (args.size() != 3 || (args[0] != "green" && args[0] != "blue") ||
            !parseSize(args[1], &w, &h))
            return usage(stderr, 2);
        const Rgb mean =
            writePortrait(args[0] == "green" ? kGreen : kBlue, w, h, std::string(args[2]));
        auto hex = [](float v) { return unsigned(v / 257.0f + 0.5f); };
        std::printf("size=%dx%d backing=%02X%02X%02X\n", w, h, hex(mean[0]), hex(mean[1]),
                    hex(mean[2]));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
}

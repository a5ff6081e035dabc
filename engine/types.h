#pragma once
// Pixel formats, option flags and the key record shared by every engine operation.

#include <cstdint>

struct pixeli { // 16 bits per channel, A = 65535 opaque
    uint16_t r, g, b, a;
};

struct pixelf { // colour in the caller's scale; the engine's matte is always 0..65535
    float r, g, b, a;
};

struct pixel_bgr8 { // 8 bits per channel, no alpha
    uint8_t b, g, r;
};

// Columns or rows at each edge of an image that are not keyed.
struct VekMargins {
    int32_t left, right, top, bottom;
};

inline constexpr int VEK_NUM_AXES = 66;   // radii per polyhedron
inline constexpr int VEK_NUM_FACES = 128; // triangles per polyhedron

// Option bits of fixcoef::flags.
inline constexpr int32_t VEK_SOLID_REPL = 0x2;          // replacement layer is repl_color
inline constexpr int32_t VEK_EXTMASK = 0x4;             // mask's green channel scales the alpha
inline constexpr int32_t VEK_KEY_ONLY = 0x10;           // spill-suppressed foreground + matte only
inline constexpr int32_t VEK_ONE_SHAPE = 0x80;          // all three plane sets from rad_mid
inline constexpr int32_t VEK_TWO_SHAPE = 0x100;         // middle and outer planes from rad_mid
inline constexpr int32_t VEK_USE_RT = 0x800;            // key with the RT fine-tuning model
inline constexpr int32_t VEK_USE_RTPLUS = 0x1000;       // key with the RTPlus fine-tuning model
inline constexpr int32_t VEK_MEDIAN_SAMPLES = 0x2000;   // 3x3 median of sampled blocks
inline constexpr int32_t VEK_DEGRAIN = 0x4000;          // matte from a grain-removed copy
inline constexpr int32_t VEK_LUT_SEGMENT = 0x8000;      // single-pixel face lookups via the cube
inline constexpr int32_t VEK_FLOAT_PATH = 0x10000;      // 16-bit row routines compute in float
inline constexpr int32_t VEK_EXT_SHAPES = 0x20000;      // render ext_shapes into the mask
inline constexpr int32_t VEK_OBEY_SHAPES = 0x40000;     // obey_shapes are in use
inline constexpr int32_t VEK_ADJ_LIGHT = 0x80000;       // adjust-lighting pass before keying
inline constexpr int32_t VEK_ADJ_LIGHT_VIEW = 0x100000; // output the adjust-lighting result

class VelkeyBase;       // fine-tuning key model
struct VelkeyShapeImpl; // drawn mask shape
struct fixcoef;

// A 16-bit row routine: keys `count` pixels of parallel arrays (mask may be null).
using VekRowProc = void (*)(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                            const pixeli* mask, pixeli* out, int count, const fixcoef* key);
// The 8-bit row routine slot (never filled by vekcoef_begin).
using VekRowProc8 = void (*)(const pixel_bgr8* fg, const pixel_bgr8* matte, const pixel_bgr8* repl,
                             const pixel_bgr8* mask, pixel_bgr8* out, uint8_t* alpha, int count,
                             const fixcoef* key);

// The key record. Plain data: copied byte for byte, embedded by value, never freed.
// Invariant kept by the editing tools, per axis: rad_in <= rad_mid <= rad_out.
struct fixcoef {
    float backing[3]; // backing colour R, G, B in 16-bit units; centre of the polyhedra
    int32_t flags;
    int32_t user_int1; // carried for clients, never interpreted
    int32_t user_int2;
    char name1[256]; // NUL-terminated words carried with the record
    char name2[256];
    pixeli repl_color; // solid replacement colour; only R, G, B are read

    float rad_in[VEK_NUM_AXES];  // inner surface: pure backing inside
    float rad_mid[VEK_NUM_AXES]; // middle surface: end of the transparency ramp
    float rad_out[VEK_NUM_AXES]; // outer surface: end of spill suppression

    // Derived by vekcoef_begin, never saved.
    float num_in[VEK_NUM_FACES], num_mid[VEK_NUM_FACES], num_out[VEK_NUM_FACES];
    float nbk_in[VEK_NUM_FACES], nbk_mid[VEK_NUM_FACES], nbk_out[VEK_NUM_FACES];
    float plane_in[VEK_NUM_FACES][4], plane_mid[VEK_NUM_FACES][4], plane_out[VEK_NUM_FACES][4];
    float backing_copy[3];
    float center_tol; // near-backing tolerance, 16-bit units
    int32_t center_tol_i;
    float center_tol8; // near-backing tolerance, 8-bit units
    int32_t center_tol8_i;
    VekRowProc pixproc;
    VekRowProc8 pixproc8;
    VelkeyBase* tuner; // owned between vekcoef_begin and vekcoef_finish

    float fg_ccparam[12]; // hue, luma gain, chroma gain, low RGB, high RGB, gamma RGB
    float bg_ccparam[12];
    int32_t garb_wipe[12];
    float rt_radii[3];             // RT model: base, key, col
    float rtplus_radii[7][3];      // RTPlus model: centre and six hexagon corners
    int32_t grain_type;            // 0 none, 1 small, 2 medium, 3 large
    float grain_tol;               // near-backing tolerance as a fraction 0..1 when grain_type != 0
    VelkeyShapeImpl** ext_shapes;  // null-terminated, not owned
    VelkeyShapeImpl** obey_shapes; // null-terminated, not owned
    int32_t light_grid;            // adjust-lighting grid; 0 disables the pass
    int32_t light_thresh;
};

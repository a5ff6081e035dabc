#pragma once
// VelkeyBase: the common frame of the two fine-tuning key models (RT and RTPlus). A model keys
// against a few radii measured along one coordinate z of a colour space centred on the
// backing's chroma (a chromatic backing) or its luminance (a grey one). Radii live in the key
// record (rt_radii, rtplus_radii), in normalised units (a channel of 65535 is 1.0), ordered
// base <= key <= col; the object holds only coefficients derived by translate.

#include <cstdint>

#include "engine/types.h"

class VelkeyBase {
  public:
    virtual ~VelkeyBase() = default;

    // --- Virtual operations, in slot order ---------------------------------------------------
    virtual void set_center_backing(float r, float g, float b, fixcoef* key) = 0;
    virtual void csm_dent_key(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_dent_base(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_dent_col(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_jut_out(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_ljut_out(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_jut_base(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_jut_in_out(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual void csm_remove_inconsistency(fixcoef* key) = 0;
    virtual void csm_remove_inconsistency_obey_base(fixcoef* key) = 0;
    virtual void csm_remove_inconsistency_obey_key(fixcoef* key) = 0;
    virtual void csm_remove_inconsistency_obey_col(fixcoef* key) = 0;
    virtual void translate(fixcoef* key) = 0;
    // Slot-14 pixelproc, with the colour replaced by a status colour from the alpha.
    virtual void status_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl,
                                  pixelf* out, const fixcoef* key) const;
    virtual void pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                           const fixcoef* key) const = 0;
    virtual void pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                           const fixcoef* key) const = 0;
    virtual void super_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl,
                                 pixelf* out, const fixcoef* key) const = 0;
    virtual void weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float t) = 0;
    virtual int spillMinus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int spillPlus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int matteMinus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int mattePlus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int detailMinus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int detailPlus(const pixeli* samples, int count, fixcoef* key) = 0;
    virtual int registerTuneColor(pixeli colour, fixcoef* key) = 0;
    virtual void modify_col(float value, fixcoef* key) = 0;
    virtual void modify_key(float value, fixcoef* key) = 0;
    virtual void modify_base(float value, fixcoef* key) = 0;
    virtual void regist_offset_shape(fixcoef* key) = 0;

    // --- Tools driven by the engine's editing entry points: -1 when count < 1, else 1 --------
    int cleanBGColor(const pixeli* samples, int count, fixcoef* key);  // jut_in
    int cleanFGColor(const pixeli* samples, int count, fixcoef* key);  // dnt_out
    int selectBGColor(const pixeli* samples, int count, fixcoef* key); // velkey_select_bg
    int matteSponge(const pixeli* samples, int count, fixcoef* key);   // dnt_mid
    int restoreDetail(const pixeli* samples, int count, fixcoef* key); // dnt_in
    int makeFGTrans(const pixeli* samples, int count, fixcoef* key);   // jut_mid
    int popDecolor(const pixeli* samples, int count, fixcoef* key);
    int spillSponge(const pixeli* samples, int count, fixcoef* key); // jut_out

    // set_center_backing with the record's own backing, then translate.
    void initialize(fixcoef* key);
    // bw_mode from the backing: 0 chromatic, 1 dark grey, 2 bright grey.
    void regist_bw(const fixcoef* key);
    // A normalised colour (channel / 65535) in the model's coordinates; z is what radii measure.
    void transfer(float r, float g, float b, float* x, float* y, float* z) const;
    // value unchanged, or (fixed) its 16.16 fixed-point form saturated at 4096.
    static void float_to_fix(float& out, float value, bool fixed);

    static int spill_sponge_step_int; // spill-sponge step in hundredths

    int32_t bw_mode = 0;
    float lum_gain = 0, lum_offset = 0;
    float cross_axis[3] = {}, dist_axis[3] = {};
    float dist_offset = 0;

  protected:
    // Opponent chroma of a normalised colour: c1 = kC1r r + kC1gb (g + b), c2 = kC2 (b - g).
    static constexpr float kC1r = -0.81649655f, kC1gb = 0.40824828f, kC2 = 0.70710677f;

    // The backing's chroma distance d from the grey axis; (h, k) the unit direction from its
    // chroma towards grey, (0, 0) when d < 1e-5.
    static float backing_chroma(const fixcoef* key, float* h, float* k);
    // The first step of set_center_backing: stores the backing (16-bit units) and runs
    // regist_bw; returns the backing's chroma distance d, and its normalised green in *G.
    float center_backing(float r, float g, float b, fixcoef* key, double* G);
    // regist_bw, then the coefficients that make z the chroma distance: 0 at the backing's
    // chroma, d on the grey axis.
    void set_chroma_transfer(const fixcoef* key);
    // transfer of a 16-bit sample.
    void transfer16(const pixeli& s, float* x, float* y, float* z) const;
    // The consistency rules on one (base, key, col) triple, restoring base <= key <= col.
    static void order_obey_base(float* t); // key = max(base, key); col = max(key, col)
    static void order_obey_key(float* t);  // base = min(key, base); col = max(key, col)
    static void order_obey_col(float* t);  // key = min(col, key); base = min(key, base)
};

class VelkeyRT;
class VelkeyRTPlus;

// The shared instances driven by the editing tools and the row routines; created on first use,
// alive until the process ends.
extern VelkeyRT* g_vekRt;
extern VelkeyRTPlus* g_vekRtPlus;
VelkeyRT* vek_shared_rt();
VelkeyRTPlus* vek_shared_rtplus();
// The shared models the record's flags enable, as VelkeyBase: RTPlus first, then RT.
VelkeyBase* vek_shared_model_rtplus();
VelkeyBase* vek_shared_model_rt();
template <class F> void vek_for_each_model(const fixcoef* key, F&& f) {
    if (key->flags & VEK_USE_RTPLUS) f(*vek_shared_model_rtplus());
    if (key->flags & VEK_USE_RT) f(*vek_shared_model_rt());
}

#pragma once
// VelkeyRTPlus: a hexagon laid over the plane of the model's first two coordinates, with a
// (base, key, col) triple at the centre and at each of the six corners (the record's
// rtplus_radii, in Hexagon vertex order). A pixel's radii are interpolated across the sector
// of the hexagon it falls in; the sampling tools reshape the seven radii of one kind by
// Hexagon convergence, the step and slider tools move only the radii near the sampled colour.

#include "engine/models/base.h"

class VelkeyRTPlus : public VelkeyBase {
  public:
    void set_center_backing(float r, float g, float b, fixcoef* key) override;
    void csm_dent_key(const pixeli* samples, int count, fixcoef* key) override;
    void csm_dent_base(const pixeli* samples, int count, fixcoef* key) override;
    void csm_dent_col(const pixeli* samples, int count, fixcoef* key) override;
    void csm_jut_out(const pixeli* samples, int count, fixcoef* key) override;
    void csm_ljut_out(const pixeli* samples, int count, fixcoef* key) override;
    void csm_jut_base(const pixeli* samples, int count, fixcoef* key) override;
    void csm_jut_in_out(const pixeli* samples, int count, fixcoef* key) override;
    void csm_remove_inconsistency(fixcoef* key) override;
    void csm_remove_inconsistency_obey_base(fixcoef* key) override;
    void csm_remove_inconsistency_obey_key(fixcoef* key) override;
    void csm_remove_inconsistency_obey_col(fixcoef* key) override;
    void translate(fixcoef* key) override;
    // super_pixelproc with the colour clamped to 0..65535.
    void pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                   const fixcoef* key) const override;
    void pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                   const fixcoef* key) const override;
    // Float pixels in 16-bit scale; colour unclamped, alpha 0..65535.
    void super_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                         const fixcoef* key) const override;
    void weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float t) override;
    int spillMinus(const pixeli* samples, int count, fixcoef* key) override;
    int spillPlus(const pixeli* samples, int count, fixcoef* key) override;
    int matteMinus(const pixeli* samples, int count, fixcoef* key) override;
    int mattePlus(const pixeli* samples, int count, fixcoef* key) override;
    int detailMinus(const pixeli* samples, int count, fixcoef* key) override;
    int detailPlus(const pixeli* samples, int count, fixcoef* key) override;
    int registerTuneColor(pixeli colour, fixcoef* key) override;
    void modify_col(float value, fixcoef* key) override;
    void modify_key(float value, fixcoef* key) override;
    void modify_base(float value, fixcoef* key) override;
    void regist_offset_shape(fixcoef* key) override;

    // A row of count pixels, the alpha scaled by (65535 - mask green) / 65535 when a mask is
    // given. A null matte source means the foreground; a null replacement means repl_color.
    void pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli* mask,
                   pixeli* out, const fixcoef* key, int count) const;
    // Contribution of each triple to the samples' mean colour: the centre alone near the
    // backing, else 0.3 for the centre and 1 for the two corners of the facet it falls in.
    void get_contribute(const pixeli* samples, int count);
    // Store one radius of triple index (0..6) directly: 1, or -1 for another index.
    int modifyBase(float value, int index, fixcoef* key);
    int modifyKey(float value, int index, fixcoef* key);
    int modifyCol(float value, int index, fixcoef* key);
    // Diagnostic: a colour per pixel sector for a 16-bit colour, opaque.
    void pixelstat(float r, float g, float b, float& o1, float& o2, float& o3, float& o4) const;

    // Sector frame constants: x gain, x offset, y gain, y offset (normalised units).
    float sector_frame[4][6] = {};
    // Transfer coefficients on 16-bit channels (offsets times 65535).
    float pix_lum_gain = 0, pix_lum_offset = 0;
    float pix_cross[3] = {}, pix_dist[3] = {};
    float pix_dist_offset = 0;
    // Per-sector pixel coefficients: rows 0-3 the frame (offsets x 65535), rows 4-11 the matte,
    // rows 12-19 the spill: F, G, 1, -65535 B, I Hh, Hh, I / M, 65535 / M.
    float sector_coef[20][6] = {};
    float contrib[7] = {}; // weight of each triple in the step and slider tools
    // Radii captured by regist_offset_shape; the sliders offset from them.
    float saved_base[7] = {}, saved_key[7] = {}, saved_col[7] = {};

  private:
    // Loads one radius kind (0 base, 1 key, 2 col) of the seven triples into a hexagon
    // (clamped to [0, 1]), includes or excludes every sample and writes the heights back.
    void converge(const pixeli* samples, int count, fixcoef* key, int kind, bool include);
    // get_contribute, then one radius kind of every triple t moved by contrib[t] * step.
    void step_radii(const pixeli* samples, int count, int kind, double step, fixcoef* key);
    void slide_radii(float value, int kind, const float* saved, fixcoef* key);
    int set_radius(float value, int index, int kind, fixcoef* key);
};

#pragma once
// VelkeyRT: keys every pixel against one (base, key, col) triple, the record's rt_radii. The
// matte ramps linearly in z from 0 at base to 65535 at key; spill is removed, by pushing the
// colour away from the backing, with a weight falling from 65535 at base to 0 at col.

#include "engine/models/base.h"

class VelkeyRT : public VelkeyBase {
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

    // A row of count pixels. The matte source decides transparency; when it is a separate
    // array (degrained or relit copy) the foreground is then checked as well. A null matte
    // source means the foreground; a null replacement means repl_color.
    void pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                   const fixcoef* key, int count) const;
    // As pixelproc, the alpha scaled by (65535 - mask green) / 65535.
    void pixelproc_mask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                        const pixeli* mask, pixeli* out, const fixcoef* key, int count) const;

    // Derived by translate, in 16-bit units.
    float pix_dist[4] = {};                 // distance weights r, g, b; then 65535 * dist_offset
    float spill_gain = 0, spill_offset = 0; // spill weight ramp on the distance value
    float alpha_gain = 0, alpha_offset = 0; // matte ramp on the distance value
    // Radii captured by regist_offset_shape; the sliders offset from them.
    float saved_base = 0, saved_key = 0, saved_col = 0;

  private:
    // translate, then the largest (or smallest) z of the samples, from the start value
    // -6400 (6400).
    float extreme_z(const pixeli* samples, int count, fixcoef* key, bool largest);
};

// The model row routines chosen by vekcoef_begin for VEK_USE_RT and VEK_USE_RTPLUS.

#include "engine/models/rows.h"

#include "engine/models/rt.h"
#include "engine/models/rtplus.h"

// The trailing mask argument is ignored; the run goes to the shared VelkeyRT, whose row form takes
// the key before the count.
void vekproc_rt(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli*,
                pixeli* out, int count, const fixcoef* key) {
    vek_shared_rt()->pixelproc(fg, matte, repl, out, key, count);
}

void vekproc_rt_extmask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                        const pixeli* mask, pixeli* out, int count, const fixcoef* key) {
    // pixelproc_mask falls back to the unmasked row when mask is null, so a null mask here gives
    // the same pixels as vekproc_rt.
    vek_shared_rt()->pixelproc_mask(fg, matte, repl, mask, out, key, count);
}

void vekproc_rtplus(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli*,
                    pixeli* out, int count, const fixcoef* key) {
    // RTPlus has a single row routine; passing nullptr as its mask leaves the alpha unscaled.
    vek_shared_rtplus()->pixelproc(fg, matte, repl, nullptr, out, key, count);
}

void vekproc_rtplus_extmask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                            const pixeli* mask, pixeli* out, int count, const fixcoef* key) {
    vek_shared_rtplus()->pixelproc(fg, matte, repl, mask, out, key, count);
}

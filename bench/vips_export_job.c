/* The comparison job as a libvips C pipeline, benchmark only:
 * levels 5 %-95 %, saturation +20 %, gamma 1.1, half size, JPEG quality 90.
 * Usage: vips_export_job OUTDIR FILE... */
#include <stdio.h>
#include <string.h>
#include <vips/vips.h>

/* Runs the job on one file and writes the result into out_dir under the input's base name. Returns
   0 on success and nonzero at the first step that fails. */
static int run_one(const char *in_path, const char *out_dir) {
    VipsImage *in = vips_image_new_from_file(in_path, "access", VIPS_ACCESS_SEQUENTIAL, NULL);
    if (!in) return -1;
    /* The eight intermediate images belong to this scope's local array, so unreffing the scope
       releases all of them at once. */
    VipsObject *scope = VIPS_OBJECT(vips_image_new());
    VipsImage **t = (VipsImage **)vips_object_local_array(scope, 8);
    /* Levels 5 %-95 % on 0-255: lo 12.75 and hi 242.25 give a gain of 255 / 229.5 ≈ 1.111 and an
       offset of ≈ -14.17. So 12.75 maps to 0 and 242.25 to 255, and the uchar cast clips values
       outside that range. */
    const double lo = 0.05 * 255, hi = 0.95 * 255;
    /* In LCh, only chroma is multiplied by 1.2, which is the +20 % saturation; lightness and hue
       are left unchanged. */
    double one[3] = {1, 1.2, 1}, zero[3] = {0, 0, 0};
    const char *base = strrchr(in_path, '/');
    base = base ? base + 1 : in_path;
    char out_path[4096];
    snprintf(out_path, sizeof out_path, "%s/%s", out_dir, base);
    /* Each call returns nonzero on failure, so || stops at the first failing step and the
       remaining t[] entries stay unset. */
    int rc = vips_linear1(in, &t[0], 255.0 / (hi - lo), -lo * 255.0 / (hi - lo), NULL) ||
             vips_cast_uchar(t[0], &t[1], NULL) ||
             vips_colourspace(t[1], &t[2], VIPS_INTERPRETATION_LCH, NULL) ||
             vips_linear(t[2], &t[3], one, zero, 3, NULL) ||
             vips_colourspace(t[3], &t[4], VIPS_INTERPRETATION_sRGB, NULL) ||
             vips_gamma(t[4], &t[5], "exponent", 1.1, NULL) ||
             vips_resize(t[5], &t[6], 0.5, "kernel", VIPS_KERNEL_CUBIC, NULL) ||
             vips_jpegsave(t[6], out_path, "Q", 90, NULL);
    g_object_unref(scope);
    g_object_unref(in);
    return rc;
}

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
        return 2;
    }
    /* The first file that fails ends the process with vips's error message and that file's name;
       later files are not processed. */
    for (int i = 2; i < argc; ++i)
        if (run_one(argv[i], argv[1])) vips_error_exit("%s", argv[i]);
    vips_shutdown();
    return 0;
}

/* Preloaded into the game by window_bench.sh and window_sizes.sh: counts presents and notes when the start-up's
 * splash picture stops being drawn, for any build of the game, old or new. The splash is the first texture the
 * game draws; a build may draw it whole or in parts, at the file's size or at the window's. It writes
 * "presents N first_screen_ms T" to $PRESENT_COUNTER_OUT every quarter of a second. */
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double start_ms, last_write_ms, first_screen_ms = -1;
static long presents;
static int splash_seen, splash_this_frame;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

__attribute__((constructor)) static void started(void) { start_ms = now_ms(); }

static SDL_Texture* splash;

static void note_texture(SDL_Texture* tex) {
    if (!splash) splash = tex;
    if (tex && tex == splash) splash_seen = splash_this_frame = 1;
}

int SDL_RenderCopyExF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_FRect* d, double a,
                      const SDL_FPoint* c, SDL_RendererFlip f) {
    static int (*real)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_FRect*, double, const SDL_FPoint*,
                       SDL_RendererFlip);
    if (!real) real = dlsym(RTLD_NEXT, "SDL_RenderCopyExF");
    note_texture(t);
    return real(r, t, s, d, a, c, f);
}

int SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_Rect* d) {
    static int (*real)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
    if (!real) real = dlsym(RTLD_NEXT, "SDL_RenderCopy");
    note_texture(t);
    return real(r, t, s, d);
}

void SDL_RenderPresent(SDL_Renderer* r) {
    static void (*real)(SDL_Renderer*);
    if (!real) real = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(r);
    ++presents;
    double t = now_ms();
    if (splash_seen && !splash_this_frame && first_screen_ms < 0) first_screen_ms = t - start_ms;
    splash_this_frame = 0;
    const char* out = getenv("PRESENT_COUNTER_OUT");
    if (out && t - last_write_ms > 250) {
        last_write_ms = t;
        /* Written aside and moved over, so that a reader never finds the file empty. */
        char aside[4096];
        snprintf(aside, sizeof aside, "%s.part", out);
        FILE* f = fopen(aside, "w");
        if (f) {
            fprintf(f, "presents %ld first_screen_ms %.1f\n", presents, first_screen_ms);
            fclose(f);
            rename(aside, out);
        }
    }
}

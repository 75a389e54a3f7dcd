// gemfall-shot: runs the game headless from a JSON script of steps and saves screenshots.
#include <cstdio>

int main(int, char**) { std::fprintf(stderr, "gemfall-shot: not ready\n"); return 1; }

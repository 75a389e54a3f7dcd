// gemfall-lab: the board lab. Reads one JSON case per line on standard input and prints one JSON result
// per line on standard output (the cases and results are described in lab.cpp).
#include <iostream>
#include <string>

#include "lab/lab.h"

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) std::cout << lab::runCase(line) << '\n' << std::flush;
    return 0;
}

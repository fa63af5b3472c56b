// SPDX-License-Identifier: MIT
// Redacts every line of its standard input alone, as a window title or a copy is redacted, and
// prints the lines it changed: "NUMBER<tab>REDACTED", numbered from 1. With --screen, through
// screen text's redaction (a dropped line comes out empty). For ordinary-text-redaction.py.
#include "TessellonCore/Secrets.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const bool screen = argc > 1 && std::strcmp(argv[1], "--screen") == 0;
    std::ios::sync_with_stdio(false);
    std::string line;
    for (unsigned long number = 1; std::getline(std::cin, line); ++number) {
        const std::string redacted = screen ? tessellon::core::redactRecognizedText(line) : tessellon::core::redactSecrets(line);
        if (redacted != line)
            std::cout << number << '\t' << redacted << '\n';
    }
    return 0;
}

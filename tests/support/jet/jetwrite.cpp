// Writes a Jet test collection: `jetwrite <fixture> <file>`, `jetwrite --list`.
#include "JetFixtures.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: jetwrite <fixture> <file>   write the fixture of that name\n"
                 "       jetwrite --list             list the fixtures\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
            for (const auto& n : jetfixtures::names())
                std::printf("%-28s %s\n", n.name.c_str(), n.about.c_str());
            return 0;
        }
        if (argc != 3)
            return usage();
        jetwriter::writeFile(jetfixtures::make(argv[1]), argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jetwrite: %s\n", e.what());
        return 1;
    }
}

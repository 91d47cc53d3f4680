// Writes a Jet test collection: `jetwrite <fixture> <file>`, `jetwrite --list`,
// `jetwrite collection <file> [--entries N] [--seed S] `.
#include "JetFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: jetwrite <fixture> <file>   write the fixture of that name\n"
                 "       jetwrite --list             list the fixtures\n"
                 "       jetwrite collection <file> [--entries N] [--seed S]\n"
                 "                                   N entries (default 20000) of the benchmarks' text from seed S\n"
                 "                                   (default 1), Jet 4\n");
    return 2;
}

long number(const char* text)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!*text || *end)
        return -1;
    return n;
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
        if (argc >= 3 && std::strcmp(argv[1], "collection") == 0) {
            long entries = 20000, seed = 1;
            for (int i = 3; i < argc; ++i) {
                const std::string option = argv[i];
                if ((option == "--entries" || option == "--seed") && i + 1 < argc)
                    (option == "--entries" ? entries : seed) = number(argv[++i]);
                else
                    return usage();
            }
            if (entries < 0 || entries > 10000000 || seed < 0)
                return usage();
            jetwriter::writeFile(jetfixtures::collection(int(entries), unsigned(seed)), argv[2]);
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
